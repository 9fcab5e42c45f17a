/*
 * Converts JSON values between stored form and read form, and reads, edits and filters nodes by
 * path. storedForm drops nulls and empties and turns arrays into objects keyed by position.
 * readForm reverses that wherever integerKey and readsAsList accept a node's keys. nodeAt and
 * withNodeSet walk a key path, and childrenWhereEqual picks children by one string field. Every
 * function builds a new value from const inputs.
 */
#include "platform/services/database/TreeValues.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace platform::services {

using json::Array;
using json::Object;
using json::Value;

// For example, [null, 5] becomes {"1":5}, and {"a":{}} becomes null. Scalars, null included, come
// back unchanged.
Value storedForm(const Value& value) {
  if (const Object* object = value.asObject()) {
    Object out;
    out.reserve(object->size());
    for (const auto& [key, member] : *object) {
      Value stored = storedForm(member);
      if (!stored.isNull()) out.appendUnique(key, std::move(stored));
    }
    return out.empty() ? Value() : Value::object(std::move(out));
  }
  if (const Array* array = value.asArray()) {
    Object out;
    out.reserve(array->size());
    for (size_t i = 0; i < array->size(); ++i) {
      Value stored = storedForm((*array)[i]);
      // The original index is kept, so dropping an earlier null never shifts later elements.
      if (!stored.isNull()) out.appendUnique(std::to_string(i), std::move(stored));
    }
    return out.empty() ? Value() : Value::object(std::move(out));
  }
  return value;
}

// At most 9 digits keeps the largest value, 999,999,999, inside uint32_t. A sign, a dot or any
// other non-digit makes from_chars fail or stop short, and both give none.
std::optional<uint32_t> integerKey(std::string_view key) {
  if (key.empty() || key.size() > 9 || (key.size() > 1 && key.front() == '0')) return std::nullopt;
  uint32_t n = 0;
  const auto parsed = std::from_chars(key.data(), key.data() + key.size(), n);
  if (parsed.ec != std::errc() || parsed.ptr != key.data() + key.size()) return std::nullopt;
  return n;
}

// For example, keys "0","1","3" give largest 3, and 6 > 4 makes it a list. Keys "0","5" give 4 >
// 6, which is false, so it stays an object. The sums are uint64_t so they cannot overflow.
bool readsAsList(std::span<const std::string_view> keys) {
  if (keys.empty()) return false;
  uint64_t largest = 0;
  for (std::string_view key : keys) {
    const auto position = integerKey(key);
    if (!position) return false;
    largest = std::max<uint64_t>(largest, *position);
  }
  // More than half of the positions 0…largest are present.
  return 2 * static_cast<uint64_t>(keys.size()) > largest + 1;
}

// Arrays already in the input are rebuilt element by element. Objects that meet the list rule
// become arrays.
Value readForm(const Value& value) {
  if (const Array* array = value.asArray()) {
    Array out;
    out.reserve(array->size());
    for (const Value& item : *array) out.push_back(readForm(item));
    return Value::array(std::move(out));
  }
  const Object* object = value.asObject();
  if (!object) return value;
  std::vector<std::string_view> keys;
  keys.reserve(object->size());
  for (const auto& member : *object) keys.push_back(member.first);
  if (readsAsList(keys)) {
    uint32_t largest = 0;
    // Every key is known to be an integer key here, because readsAsList returned true.
    for (std::string_view key : keys) largest = std::max(largest, *integerKey(key));
    // Positions absent from the object stay as default values, which read as null.
    Array out(static_cast<size_t>(largest) + 1);
    for (const auto& [key, member] : *object) out[*integerKey(key)] = readForm(member);
    return Value::array(std::move(out));
  }
  Object out;
  out.reserve(object->size());
  for (const auto& [key, member] : *object) out.appendUnique(key, readForm(member));
  return Value::object(std::move(out));
}

// For example, {"a":[1]} gives 2, and an empty object or list gives 1.
size_t nestingDepth(const Value& value) {
  size_t deepest = 0;
  if (const Object* object = value.asObject()) {
    for (const auto& member : *object) deepest = std::max(deepest, nestingDepth(member.second));
    return deepest + 1;
  }
  if (const Array* array = value.asArray()) {
    for (const Value& item : *array) deepest = std::max(deepest, nestingDepth(item));
    return deepest + 1;
  }
  return 0;
}

namespace {

// A null element counts as absent, matching stored form, where such a position has no entry.
const Value* childOf(const Value& node, const std::string& key) {
  if (const Array* array = node.asArray()) {
    const auto position = integerKey(key);
    if (!position || *position >= array->size() || (*array)[*position].isNull()) return nullptr;
    return &(*array)[*position];
  }
  return node.find(key);
}

}  // namespace

// An empty path returns a copy of root. A missing step anywhere returns null.
Value nodeAt(const Value& root, std::span<const std::string> path) {
  const Value* node = &root;
  for (const std::string& key : path) {
    node = childOf(*node, key);
    if (!node) return Value();
  }
  return *node;
}

// Every object along the path is copied and rebuilt. A non-object on the path, an array included,
// is replaced by an empty object. For example, root {"a":{"b":1}}, path a/b and value null leave
// "a" empty, so it is erased, and the root itself becomes null.
Value withNodeSet(const Value& root, std::span<const std::string> path, const Value& value) {
  if (path.empty()) return value;
  Object object = root.asObject() ? *root.asObject() : Object();
  const Value* child = object.find(path.front());
  Value updated = withNodeSet(child ? *child : Value(), path.subspan(1), value);
  if (updated.isNull()) {
    object.erase(path.front());
  } else {
    object.set(path.front(), std::move(updated));
  }
  return object.empty() ? Value() : Value::object(std::move(object));
}

bool childFieldEquals(const Value& child, const std::string& field, std::string_view text) {
  const std::string* fieldText = child.findString(field);
  return fieldText && *fieldText == text;
}

// A list's children are matched by position, and their keys in the result are the positions as
// strings.
Value childrenWhereEqual(const Value& node, const std::string& field, std::string_view text) {
  Object matches;
  if (const Object* object = node.asObject()) {
    for (const auto& [key, child] : *object) {
      if (childFieldEquals(child, field, text)) matches.appendUnique(key, child);
    }
  } else if (const Array* array = node.asArray()) {
    for (size_t i = 0; i < array->size(); ++i) {
      if (childFieldEquals((*array)[i], field, text)) matches.appendUnique(std::to_string(i), (*array)[i]);
    }
  }
  return matches.empty() ? Value() : Value::object(std::move(matches));
}

}  // namespace platform::services
