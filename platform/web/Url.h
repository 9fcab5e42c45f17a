#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::web {

// An absolute address, split into its parts. The one judge of "is this text an address" for
// the whole program: pages, images and deep links all go through parse().
//
// parse() accepts exactly the absolute URIs of RFC 3986 (scheme ":" hier-part, optional
// "?query" and "#fragment"), written in ASCII: no blanks, no control characters, no raw
// non-ASCII bytes, every "%" followed by two hex digits, a port of at most 65535. Nothing is
// trimmed, added or normalised except the scheme, which is lower-cased. A plain value; any
// thread.
struct Url {
  std::string scheme;                  // lower-cased: "https", "tg", "data"
  bool hasAuthority = false;           // the text had "//" after the scheme
  std::string userInfo;                // before "@" in the authority, as written
  std::string host;                    // as written; an IPv6 literal keeps its brackets
  std::optional<uint16_t> port;        // only when written with digits
  std::string path;                    // as written, percent escapes kept; may be empty
  std::optional<std::string> query;    // after "?", without it
  std::optional<std::string> fragment; // after "#", without it

  // None when `text` is not an absolute address by the rules above.
  static std::optional<Url> parse(std::string_view text);

  // The last non-empty segment of the path, as written (percent escapes kept, so it can be
  // put back into an address unchanged); trailing slashes do not count. Empty when the path
  // has no segment ("https://t.me", "https://t.me/").
  std::string lastPathComponent() const;

  // Whether the scheme is http or https and there is a host to connect to.
  bool isHttp() const;
};

// `text` with every "%XX" replaced by its byte. None when a "%" is not followed by two hex
// digits.
std::optional<std::string> percentDecode(std::string_view text);

// `text` with every byte other than letters, digits and "-._~" written as "%XX" (upper-case
// hex), so that it stands as one value of a query whatever it holds: it cannot end the
// value, add a parameter or start a fragment.
std::string percentEncode(std::string_view text);

}  // namespace platform::web
