/*
 * Implements the pure tree operations the store replays: normalizing values so that nulls and
 * empty containers never appear, looking up a node, replacing one node, merging keys into one
 * node, and filtering children by a string field. Each returns a new Value. The edit functions
 * rebuild only the objects along the path, so callers can keep the old tree.
 */
#include "platform/services/database/JsonTree.h"

namespace platform::services {

using json::Object;
using json::Value;

namespace {

// Whether `value` holds a null or an empty object or array at any depth.
bool needsNormalizing(const Value& value) {
  if (const Object* object = value.asObject()) {
    if (object->empty()) return true;
    for (const auto& member : *object) {
      if (needsNormalizing(member.second)) return true;
    }
    return false;
  }
  if (const json::Array* array = value.asArray()) {
    if (array->empty()) return true;
    for (const Value& item : *array) {
      if (needsNormalizing(item)) return true;
    }
    return false;
  }
  return value.isNull();
}

}  // namespace

Value normalizedTree(const Value& value) {
  // Clean input is returned as it is, sharing the whole subtree without rebuilding.
  if (!needsNormalizing(value)) return value;
  if (const Object* object = value.asObject()) {
    Object out;
    out.reserve(object->size());
    for (const auto& [key, member] : *object) {
      // Example: {"a":{},"b":[null,1]} becomes {"b":[1]}. "a" normalizes to null and is dropped,
      // and the null array item is removed, so later items shift down one index.
      Value normal = normalizedTree(member);
      if (!normal.isNull()) out.appendUnique(key, std::move(normal));
    }
    // A container left empty becomes null, so its parent drops it too.
    return out.empty() ? Value() : Value::object(std::move(out));
  }
  if (const json::Array* array = value.asArray()) {
    json::Array out;
    out.reserve(array->size());
    for (const Value& item : *array) {
      Value normal = normalizedTree(item);
      if (!normal.isNull()) out.push_back(std::move(normal));
    }
    return out.empty() ? Value() : Value::array(std::move(out));
  }
  // Only a null scalar reaches here, since other scalars never need normalizing.
  return Value();
}

Value nodeAt(const Value& root, std::span<const std::string> path) {
  const Value* node = &root;
  for (const std::string& key : path) {
    node = node->find(key);
    // Returns null as soon as a key is not found, so a missing node and a null one look alike.
    if (!node) return Value();
  }
  return *node;
}

Value withNodeSet(const Value& root, std::span<const std::string> path, const Value& value) {
  // At the end of the path, the new value replaces whatever was there.
  if (path.empty()) return value;
  // A root that is not an object is treated as an empty one, so setting under it discards it.
  Object object = root.asObject() ? *root.asObject() : Object();
  const Value* child = object.find(path.front());
  Value updated = withNodeSet(child ? *child : Value(), path.subspan(1), value);
  if (updated.isNull()) {
    object.erase(path.front());
  } else {
    object.set(path.front(), std::move(updated));
  }
  // Removal prunes upward: setting ["a","b"] to null in {"a":{"b":1}} empties "a", which is
  // erased, and the root becomes null.
  return object.empty() ? Value() : Value::object(std::move(object));
}

Value withChildrenUpdated(const Value& root, std::span<const std::string> path, const Object& values) {
  Value node = nodeAt(root, path);
  Object object = node.asObject() ? *node.asObject() : Object();
  for (const auto& [key, value] : values) {
    // Each value is normalized, so a value that normalizes to nothing removes its key just as an
    // explicit null does.
    Value normal = normalizedTree(value);
    if (normal.isNull()) {
      object.erase(key);
    } else {
      object.set(key, std::move(normal));
    }
  }
  // The merged node is written back with withNodeSet, which creates missing parents and prunes
  // emptied ones.
  return withNodeSet(root, path, object.empty() ? Value() : Value::object(std::move(object)));
}

Value childrenWhereEqual(const Value& node, const std::string& childKey, const std::string& text) {
  Object matches;
  auto consider = [&](const std::string& key, const Value& child) {
    const Value* field = child.find(childKey);
    const std::string* fieldText = field ? field->asString() : nullptr;
    // Only string fields match; a number with the same text does not.
    if (fieldText && *fieldText == text) matches.appendUnique(key, child);
  };
  if (const Object* object = node.asObject()) {
    for (const auto& [key, child] : *object) consider(key, child);
  } else if (const json::Array* array = node.asArray()) {
    // Array positions become keys: filtering [{"k":"x"},{"k":"y"}] on "k" equal to "y" gives
    // {"1":{"k":"y"}}.
    for (size_t i = 0; i < array->size(); ++i) consider(std::to_string(i), (*array)[i]);
  }
  return matches.empty() ? Value() : Value::object(std::move(matches));
}

}  // namespace platform::services
