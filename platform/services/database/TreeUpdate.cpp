/*
 * Turns an update of a node's children into a list of node writes, or into one refusal for the
 * whole update. valueProblem walks a JSON value recursively and reports the first bad key, depth,
 * number or string it meets. planUpdate builds each write's full path from the base path plus the
 * key's slash segments, checks every segment and the value, and converts the value to stored form.
 * Its last pass refuses any two writes where one path lies inside the other.
 */
#include "platform/services/database/TreeUpdate.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeValues.h"

namespace platform::services {

using json::Value;

namespace {

// The test below is strictly greater, so a string of exactly 10,485,760 bytes passes.
constexpr size_t kMaxStringBytes = 10 * 1024 * 1024;

// Equal paths also count as one inside the other. For example, {"a"} and {"a","b"} give true, and
// {"a","b"} and {"a","c"} give false.
bool isPrefix(const std::vector<std::string>& shorter, const std::vector<std::string>& longer) {
  return shorter.size() <= longer.size() && std::equal(shorter.begin(), shorter.end(), longer.begin());
}

}  // namespace

// The depth test runs before the kind switch, so a scalar that sits too deep is refused as well as
// a container.
std::optional<std::string> valueProblem(const Value& value, size_t depth) {
  if (depth > kMaxTreeDepth) return std::string("a value is nested deeper than 32 levels");
  switch (value.kind()) {
    case Value::Kind::Double:
      if (!std::isfinite(*value.exactDouble())) return std::string("a value holds a number that is not finite");
      return std::nullopt;
    case Value::Kind::String:
      if (value.asString()->size() > kMaxStringBytes) return std::string("a value holds a string over 10 MiB");
      return std::nullopt;
    case Value::Kind::Array:
      for (const Value& item : *value.asArray()) {
        // Elements count one level deeper, and the first problem in iteration order is the only
        // one reported.
        if (auto problem = valueProblem(item, depth + 1)) return problem;
      }
      return std::nullopt;
    case Value::Kind::Object:
      for (const auto& [key, member] : *value.asObject()) {
        // A member's key is checked before its value, so a bad key is reported even when the value
        // is also bad.
        if (auto problem = keyProblem(key)) return problem;
        if (auto problem = valueProblem(member, depth + 1)) return problem;
      }
      return std::nullopt;
    case Value::Kind::Null:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt: return std::nullopt;
  }
  return std::nullopt;
}

// Any refusal returns at once, so the caller gets either every write or none.
Result<std::vector<NodeWrite>> planUpdate(std::span<const std::string> path, const json::Object& values) {
  const auto refuse = [](std::string why) { return invalid(std::move(why)); };
  if (auto why = pathProblem(path)) return refuse(*why);
  std::vector<NodeWrite> writes;
  writes.reserve(values.size());
  for (const auto& [key, value] : values) {
    // Each write starts from its own copy of the base path, and the key's segments are appended to
    // it.
    NodeWrite write{std::vector<std::string>(path.begin(), path.end()), Value()};
    const std::vector<std::string> segments = splitSlashPath(key);
    if (segments.empty()) return refuse("an update key names no child: " + platform::quoted(key));
    for (const std::string& segment : segments) {
      if (auto why = keyProblem(segment)) return refuse(*why);
      write.path.push_back(segment);
    }
    // The depth passed is the full path length, so for a value written at ["users","u1"] the
    // nesting limit counts from the root, not from the update.
    if (auto why = valueProblem(value, write.path.size()))
      return refuse(*why + " at " + platform::quoted(joinPath(write.path)));
    // storedForm can reduce a value such as {} or [null] to null, so such an entry becomes a
    // removal of that node.
    write.value = storedForm(value);
    writes.push_back(std::move(write));
  }
  // Sorted by path, a node is directly followed by the nodes inside it, if any.
  std::vector<const NodeWrite*> sorted;
  sorted.reserve(writes.size());
  for (const NodeWrite& write : writes) sorted.push_back(&write);
  // Lexicographic order puts {"a"} before {"a","a"} before {"a","b"} before {"b"}. Every path
  // sorted between p and a path inside p also starts with p, so comparing neighbours finds every
  // nested pair, including duplicates.
  std::sort(sorted.begin(), sorted.end(), [](const NodeWrite* a, const NodeWrite* b) { return a->path < b->path; });
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (isPrefix(sorted[i - 1]->path, sorted[i]->path)) {
      return refuse("the update writes " + platform::quoted(joinPath(sorted[i]->path)) + " inside " +
                    platform::quoted(joinPath(sorted[i - 1]->path)));
    }
  }
  // The writes keep the order of `values`; the sorted pointers are used only for the check above.
  return writes;
}

}  // namespace platform::services
