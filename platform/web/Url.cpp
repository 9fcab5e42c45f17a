/*
 * Checks and splits URI text by the generic syntax into a Url, and converts between raw and
 * percent-encoded bytes. Url::parse peels the text from the outside in: scheme, then fragment,
 * then query, then an authority when "//" follows, leaving the path. Each piece is checked against
 * its own character set by allMatch, which also accepts "%XX" everywhere. The character-class
 * helpers are shared by these checks.
 */
#include "platform/web/Url.h"

#include <algorithm>

#include "platform/web/Ascii.h"

namespace platform::web {
namespace {

using ascii::isAlpha;
using ascii::isDigit;
constexpr auto isHex = ascii::isHexDigit;

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Expects a character already accepted by isHex.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Whether every character of `part` is allowed by `allowed` or is a well-formed "%XX".
template <typename Allowed>
bool allMatch(std::string_view part, Allowed allowed) {
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '%') {
      // A '%' needs two hex digits after it: "%4" or "%G1" fails the whole part.
      if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) return false;
      i += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool isPathChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }
bool isQueryChar(char c) { return isPathChar(c) || c == '?'; }
bool isUserInfoChar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }
bool isRegNameChar(char c) { return isUnreserved(c) || isSubDelim(c); }

bool validScheme(std::string_view scheme) {
  if (scheme.empty() || !isAlpha(scheme[0])) return false;
  return std::all_of(scheme.begin(), scheme.end(),
                     [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

bool validIpLiteral(std::string_view inside) {
  if (inside.empty()) return false;
  if (inside[0] == 'v' || inside[0] == 'V') {
    // IPvFuture: "v" HEXDIG+ "." ( unreserved / sub-delims / ":" )+
    const size_t dot = inside.find('.');
    // "v1.x" passes: a dot at offset 2 leaves one hex digit of version and a non-empty rest, while
    // "v.x" and "v1." fail.
    if (dot == std::string_view::npos || dot < 2 || dot + 1 >= inside.size()) return false;
    const std::string_view version = inside.substr(1, dot - 1);
    const std::string_view rest = inside.substr(dot + 1);
    return std::all_of(version.begin(), version.end(), isHex) &&
           std::all_of(rest.begin(), rest.end(), [](char c) { return isUserInfoChar(c); });
  }
  // Other literals need a colon and only hex digits, colons and dots: "::1" and "fe80::1" pass.
  return inside.find(':') != std::string_view::npos &&
         std::all_of(inside.begin(), inside.end(), [](char c) { return isHex(c) || c == ':' || c == '.'; });
}

// Splits "userinfo@host:port" into `url`; false when any part is malformed.
bool parseAuthority(std::string_view authority, Url& url) {
  // The first '@' ends the user info; a later '@' stays in the host and fails isRegNameChar.
  const size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    if (!allMatch(userInfo, isUserInfoChar)) return false;
    url.userInfo = std::string(userInfo);
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  // A bracketed host keeps its brackets, and its inner colons are not taken for a port.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || !validIpLiteral(authority.substr(1, close - 1))) return false;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port = after.substr(1);
      hasPort = true;
    }
  } else {
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      hasPort = true;
    }
    if (!allMatch(host, isRegNameChar)) return false;
  }
  // An empty port, as in "host:", is accepted and leaves `port` unset.
  if (hasPort && !port.empty()) {
    if (!std::all_of(port.begin(), port.end(), isDigit)) return false;
    uint32_t value = 0;
    for (char c : port) {
      // Checking after each digit keeps the value in range: "65536" fails at its last digit, while
      // "0080" gives 80.
      value = value * 10 + static_cast<uint32_t>(c - '0');
      if (value > 65535) return false;
    }
    url.port = static_cast<uint16_t>(value);
  }
  url.host = std::string(host);
  return true;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || !validScheme(text.substr(0, colon))) return std::nullopt;

  Url url;
  url.scheme = std::string(text.substr(0, colon));
  std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(), ascii::toLower);

  std::string_view rest = text.substr(colon + 1);
  // The fragment is split off first, so a '?' after '#' belongs to the fragment.
  const size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    const std::string_view fragment = rest.substr(hash + 1);
    if (!allMatch(fragment, isQueryChar)) return std::nullopt;
    url.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  const size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    const std::string_view query = rest.substr(question + 1);
    if (!allMatch(query, isQueryChar)) return std::nullopt;
    url.query = std::string(query);
    rest = rest.substr(0, question);
  }
  // Without "//" there is no authority and everything left is path, as in "mailto:a@b".
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (!parseAuthority(rest.substr(0, slash), url)) return std::nullopt;
    url.hasAuthority = true;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!allMatch(rest, isPathChar)) return std::nullopt;
  url.path = std::string(rest);
  return url;
}

std::string Url::lastPathComponent() const {
  // Trailing slashes are dropped first, so "/a/b/" gives "b"; a path without a slash is returned
  // whole.
  std::string_view rest = path;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const size_t slash = rest.rfind('/');
  return std::string(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

bool Url::isHttp() const {
  return (scheme == "http" || scheme == "https") && hasAuthority && !host.empty();
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' not followed by two hex digits fails the whole decode rather than passing through.
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
    out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    i += 2;
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Only the unreserved characters stay literal; every other byte, each byte of a UTF-8 sequence
    // alike, becomes "%XX" in upper case, so a space gives "%20".
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace platform::web
