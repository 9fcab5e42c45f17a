#pragma once

// How the operator's commands write what came from outside (a device's request, a page, a
// service's answer, a file) to the operator's terminal. Texts go through platform::quoted()
// (platform/runtime/QuotedText.h); JSON documents through terminalSafeJson(). Any thread.

#include <optional>
#include <string>

#include "platform/json/JsonValue.h"

namespace shell {

// The JSON text of `value`, as the JSON writer writes it (control characters below U+0020
// escaped), with also every character that steers a terminal (DEL, C1, the bidirectional
// controls, the line and paragraph separators) written as a \uXXXX escape: the same document,
// safe to print. A byte outside well-formed UTF-8 becomes \ufffd. None when the value holds a
// number that is not finite.
std::optional<std::string> terminalSafeJson(const platform::json::Value& value);

// A key or path the operator typed: as typed, or, when it is written in the quoted form the
// commands print ("…" with \u{X} escapes, quotes included), the text that form stands for.
std::string typedText(const std::string& typed);

}  // namespace shell
