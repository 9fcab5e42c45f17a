#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The quoted form of text that came from outside (a page, a device, a file, an answer), fit to
// be written to a terminal or a log line: nothing in it can move the cursor, clear or retitle
// the window, reorder what is shown around it, or start a new line.
//
// Between double quotes, with \" \\ \n \r \t \0 written so, and written as \u{X} (hex code
// point, upper case): every other C0 control and DEL, the C1 controls (U+0080 to U+009F), the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the
// line and paragraph separators (U+2028, U+2029). A byte that does not belong to a well-formed
// UTF-8 sequence (overlong forms and surrogates included) is written as \x{XX}. Everything
// else (printable ASCII, other well-formed UTF-8) stays as it is. Linear in the text; any
// thread.
std::string quoted(std::string_view text);

// The same escapes without the surrounding quotes, for a whole message composed elsewhere
// (a store's fault, a refused file's problems) that may hold such text.
std::string escaped(std::string_view text);

// The text whose quoted form is `text`: the inverse of quoted(), so that a person can give back
// a text the program showed (a key with controls in it). \u{X} takes any code point but a
// surrogate, \x{XX} any byte; other characters stand for themselves. None when `text` is not
// between double quotes, holds an unescaped double quote, or an escape of another kind.
std::optional<std::string> unquoted(std::string_view text);

// The character classes behind quoted(), for other writers of text from outside (JSON output).
//
// The length of the well-formed UTF-8 sequence at `text[at]` (at < text.size()), with its code
// point in `point`; 0 when the bytes there are not one (a stray continuation byte, a truncated,
// overlong or surrogate sequence, a code point past U+10FFFF).
size_t utf8SequenceAt(std::string_view text, size_t at, char32_t& point);
// Whether quoted() escapes the code point `point` because it steers a terminal or what is shown
// around it: C0, DEL, C1, the bidirectional controls, the line and paragraph separators.
bool steersTerminal(char32_t point);

}  // namespace platform
