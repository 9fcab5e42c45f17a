/*
 * Validates tree-store keys and key paths, and converts between a path's segments and its
 * slash-joined text, reporting each problem as a sentence that quotes the key.
 */
#include "platform/services/database/TreeKeys.h"

#include <cstdio>

#include "platform/runtime/QuotedText.h"

namespace platform::services {

std::optional<std::string> keyProblem(std::string_view key) {
  if (key.empty()) return "a key is empty";
  if (key.size() > kMaxKeyBytes) return "a key is longer than 768 bytes";
  for (char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes below 0x20, and 0x7f, are refused and reported in hex, so a tab shows as 0x09. Bytes
    // from 0x80 up pass, so UTF-8 text is allowed.
    if (byte < 0x20 || byte == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02x", byte);
      // Only the first 64 bytes of the key are quoted, which keeps the message short for long
      // keys.
      return "the key " + platform::quoted(key.substr(0, 64)) + " holds the control character " + code;
    }
    if (c == '.' || c == '#' || c == '$' || c == '[' || c == ']' || c == '/') {
      return "the key " + platform::quoted(key.substr(0, 64)) + " holds '" + c + "', which keys may not hold";
    }
  }
  return std::nullopt;
}

std::optional<std::string> pathProblem(std::span<const std::string> path) {
  if (path.size() > kMaxTreeDepth)
    return "the path " + platform::quoted(joinPath(path).substr(0, 200)) + " is deeper than 32 levels";
  for (const std::string& segment : path) {
    // Returns the problem of the first bad segment; the depth check above runs before any segment
    // is looked at.
    if (auto problem = keyProblem(segment)) return problem;
  }
  return std::nullopt;
}

std::vector<std::string> splitSlashPath(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::vector<std::string> segments;
  // Leading and trailing slashes are already gone, so "/a/b/" gives ["a", "b"], and "" or "/"
  // gives no segments. A doubled inner slash yields an empty segment, which keyProblem refuses.
  if (path.empty()) return segments;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    segments.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

std::string joinPath(std::span<const std::string> path) {
  std::string out;
  for (const std::string& segment : path) {
    // Joins with single slashes and no leading one, so splitSlashPath reads back valid keys
    // unchanged.
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

}  // namespace platform::services
