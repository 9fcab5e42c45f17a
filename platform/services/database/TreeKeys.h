#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::services {

// The key and path rules of the hosted JSON tree database, shared by every backend that keeps
// such a tree (the embedded store, the directory service). Pure functions; any thread.

// The deepest a node may sit below the root: a value written at a path counts the path's
// segments plus its own levels of nesting.
inline constexpr size_t kMaxTreeDepth = 32;
inline constexpr size_t kMaxKeyBytes = 768;

// Why `key` is not a key the database takes (empty, over 768 bytes, or holding . # $ [ ] / or
// an ASCII control character); none when it is one.
std::optional<std::string> keyProblem(std::string_view key);
inline bool isValidKey(std::string_view key) { return !keyProblem(key); }

// Why `path` (segments from the root) is not a path the database takes; none when it is one.
std::optional<std::string> pathProblem(std::span<const std::string> path);

// The segments of a slash path as an update's keys may be written ("a/b"); surrounding
// slashes are ignored as the database ignores them. Each segment is then checked as a key by
// the caller (an empty segment, as in "a//b", is kept so that the check refuses it).
std::vector<std::string> splitSlashPath(std::string_view path);

// "a/b/c" from segments, for messages.
std::string joinPath(std::span<const std::string> path);

}  // namespace platform::services
