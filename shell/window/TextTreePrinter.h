#pragma once

#include <string>

#include "platform/json/JsonValue.h"

namespace shell {

// The tree document as indented text for a terminal: one line per shown view that carries
// something a person sees or can name (plain unnamed containers are left out and their
// contents moved up), its kind, "#outlet", texts in quotes, state words and its frame in its
// superview; then the system hand-offs. Hidden views are left out.
std::string printTree(const platform::json::Value& document);

}  // namespace shell
