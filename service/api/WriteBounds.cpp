#include "service/api/WriteBounds.h"

#include <string>

namespace service::api {

namespace json = platform::json;

namespace {

// Counts the nodes of `value` into `nodes`, stopping at the first bound passed.
std::optional<std::string> walk(const json::Value& value, size_t& nodes) {
  if (++nodes > kMaxWriteNodes) {
    return "a device's write holds at most " + std::to_string(kMaxWriteNodes) + " values";
  }
  size_t children = 0;
  if (const json::Object* object = value.asObject()) {
    children = object->size();
  } else if (const json::Array* array = value.asArray()) {
    children = array->size();
  }
  if (children > kMaxChildren) {
    return "a value in a device's write has at most " + std::to_string(kMaxChildren) + " children";
  }
  if (const json::Object* object = value.asObject()) {
    for (const auto& [key, child] : *object) {
      if (auto problem = walk(child, nodes)) return problem;
    }
  } else if (const json::Array* array = value.asArray()) {
    for (const json::Value& child : *array) {
      if (auto problem = walk(child, nodes)) return problem;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> deviceWriteProblem(const json::Value& body, WriteKind kind) {
  if (kind == WriteKind::update) {
    const json::Object* children = body.asObject();
    if (children && children->size() > kMaxWritePaths) {
      return "a device's update names at most " + std::to_string(kMaxWritePaths) + " paths";
    }
    // The update's own object is not a stored node: its members are the written values.
    size_t nodes = 0;
    if (children) {
      for (const auto& [key, child] : *children) {
        if (auto problem = walk(child, nodes)) return problem;
      }
      return std::nullopt;
    }
  }
  size_t nodes = 0;
  return walk(body, nodes);
}

}  // namespace service::api
