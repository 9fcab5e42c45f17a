#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json/JsonValue.h"

namespace shell {

// Finds what a person means by "tap <name>" in a tree document and gives the event for it.
// Looks only at what is shown in the topmost screen, depth first, and takes the first view
// whose outlet name is `name`, else the first whose text or title is `name`, else the tab of
// that title or the alert button of that title. None when nothing matches.
std::optional<platform::json::Value> tapEventNamed(const platform::json::Value& document, std::string_view name);

}  // namespace shell
