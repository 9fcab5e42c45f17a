#include "service/tree/TreeForms.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/services/database/TreeValues.h"

namespace service::tree {

namespace json = platform::json;

std::optional<std::string> keyProblem(std::string_view key) {
  if (key.empty()) return "a key is empty";
  if (key.size() > 768) return "a key is longer than 768 bytes";
  for (unsigned char c : key) {
    if (c < 0x20 || c == 0x7f || c == '.' || c == '#' || c == '$' || c == '[' || c == ']' || c == '/') {
      return "the key \"" + std::string(key) + "\" holds a character keys may not hold (. # $ [ ] / or a control character)";
    }
  }
  return std::nullopt;
}

std::optional<std::string> pathProblem(std::span<const std::string> path) {
  if (path.size() > kMaxTreeDepth) return "the path is deeper than 32 levels";
  for (const auto& key : path) {
    if (auto problem = keyProblem(key)) return problem;
  }
  return std::nullopt;
}

std::vector<std::string> splitSlashPath(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::vector<std::string> out;
  if (path.empty()) return out;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    out.emplace_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

std::string joinPath(std::span<const std::string> path) {
  std::string out;
  for (const auto& key : path) {
    if (!out.empty()) out += '/';
    out += key;
  }
  return out;
}

namespace {

size_t depthOf(const json::Value& value) {
  size_t deepest = 0;
  if (const json::Object* object = value.asObject()) {
    for (const auto& [key, child] : *object) deepest = std::max(deepest, 1 + depthOf(child));
  } else if (const json::Array* array = value.asArray()) {
    for (const auto& child : *array) deepest = std::max(deepest, 1 + depthOf(child));
  }
  return deepest;
}

std::optional<std::string> innerProblem(const json::Value& value) {
  if (value.kind() == json::Value::Kind::Double && !std::isfinite(*value.exactDouble())) return "a number is not finite";
  if (const std::string* text = value.asString(); text && text->size() > 10 * 1024 * 1024) {
    return "a string is longer than 10 MiB";
  }
  if (const json::Object* object = value.asObject()) {
    for (const auto& [key, child] : *object) {
      if (auto problem = keyProblem(key)) return problem;
      if (auto problem = innerProblem(child)) return problem;
    }
  } else if (const json::Array* array = value.asArray()) {
    for (const auto& child : *array) {
      if (auto problem = innerProblem(child)) return problem;
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> integerKey(std::string_view key) {
  if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  uint32_t value = 0;
  const auto [end, failure] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (failure != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> valueProblem(const json::Value& value, size_t depth) {
  if (depth + depthOf(value) > kMaxTreeDepth) return "the data is nested deeper than 32 levels";
  return innerProblem(value);
}

std::optional<std::vector<NodeWrite>> planUpdate(std::span<const std::string> path, const json::Object& values,
                                                 std::string* problem) {
  std::vector<NodeWrite> writes;
  for (const auto& [key, value] : values) {
    std::vector<std::string> at(path.begin(), path.end());
    for (auto& segment : splitSlashPath(key)) at.push_back(std::move(segment));
    if (at.size() == path.size()) {
      if (problem) *problem = "an update key names no child";
      return std::nullopt;
    }
    if (auto bad = pathProblem(at)) {
      if (problem) *problem = *bad;
      return std::nullopt;
    }
    if (auto bad = valueProblem(value, at.size())) {
      if (problem) *problem = *bad;
      return std::nullopt;
    }
    for (const auto& other : writes) {
      const size_t shorter = std::min(other.path.size(), at.size());
      if (std::equal(at.begin(), at.begin() + shorter, other.path.begin())) {
        if (problem) *problem = "the update names " + joinPath(at) + " and a node inside or above it";
        return std::nullopt;
      }
    }
    writes.push_back({std::move(at), storedForm(value)});
  }
  return writes;
}

json::Value storedForm(const json::Value& value) {
  if (const json::Array* array = value.asArray()) {
    json::Object object;
    for (size_t i = 0; i < array->size(); ++i) {
      json::Value child = storedForm((*array)[i]);
      if (!child.isNull()) object.appendUnique(std::to_string(i), std::move(child));
    }
    return object.empty() ? json::Value() : json::Value::object(std::move(object));
  }
  if (const json::Object* members = value.asObject()) {
    json::Object object;
    for (const auto& [key, member] : *members) {
      json::Value child = storedForm(member);
      if (!child.isNull()) object.appendUnique(key, std::move(child));
    }
    return object.empty() ? json::Value() : json::Value::object(std::move(object));
  }
  return value;
}

json::Value readForm(const json::Value& value) {
  const json::Object* members = value.asObject();
  if (!members) return value;
  uint32_t largest = 0;
  bool allIntegers = !members->empty();
  for (const auto& [key, member] : *members) {
    auto position = integerKey(key);
    if (!position) {
      allIntegers = false;
      break;
    }
    largest = std::max(largest, *position);
  }
  if (allIntegers && members->size() * 2 > static_cast<size_t>(largest) + 1) {
    json::Array items(static_cast<size_t>(largest) + 1);
    for (const auto& [key, member] : *members) items[*integerKey(key)] = readForm(member);
    return json::Value::array(std::move(items));
  }
  json::Object object;
  object.reserve(members->size());
  for (const auto& [key, member] : *members) object.appendUnique(key, readForm(member));
  return json::Value::object(std::move(object));
}

json::Value nodeAt(const json::Value& root, std::span<const std::string> path) {
  return platform::services::nodeAt(root, path);
}

json::Value withNodeSet(const json::Value& root, std::span<const std::string> path, const json::Value& value) {
  return platform::services::withNodeSet(root, path, value);
}

}  // namespace service::tree
