#include "service/rules/PlannedTree.h"

#include <unordered_set>

#include "platform/services/database/TreeValues.h"

namespace service::rules {

namespace json = platform::json;

namespace {

// Objects with more members than this are indexed on their first lookup; smaller ones are
// scanned.
constexpr size_t kIndexFrom = 8;

// Marks, bottom up, which nodes are sure to exist after the writes.
bool markContent(PlannedTree::Node& node) {
  if (node.written) {
    node.hasContent = !node.written->isNull();
    return node.hasContent;
  }
  bool any = false;
  for (auto& [key, child] : node.children) any = markContent(child) || any;
  node.hasContent = any;
  return any;
}

}  // namespace

PlannedTree::PlannedTree(std::span<const PlannedWrite> writes) {
  for (const PlannedWrite& write : writes) insert(write);
  markContent(root_);
}

void PlannedTree::insert(const PlannedWrite& write) {
  Node* node = &root_;
  for (size_t i = 0; i < write.path.size(); ++i) {
    if (node->written) {
      const std::span<const std::string> rest = std::span(write.path).subspan(i);
      rewritten_.push_back(platform::services::withNodeSet(*node->written, rest, write.value));
      node->written = &rewritten_.back();
      return;
    }
    node = &node->children[write.path[i]];
  }
  node->written = &write.value;
  node->children.clear();
}

const json::Value* PlannedTree::childOf(const json::Value& node, std::string_view key) const {
  if (const json::Array* array = node.asArray()) {
    const auto position = platform::services::integerKey(key);
    if (!position || *position >= array->size()) return nullptr;
    const json::Value& element = (*array)[*position];
    return element.isNull() ? nullptr : &element;
  }
  const json::Object* object = node.asObject();
  if (!object) return nullptr;
  if (object->size() <= kIndexFrom) return object->find(key);
  auto [entry, made] = indexes_.try_emplace(object);
  ChildIndex& index = entry->second;
  if (made) {
    index.reserve(object->size());
    for (const auto& [name, child] : *object) index.emplace(name, &child);
  }
  const auto found = index.find(key);
  return found == index.end() ? nullptr : found->second;
}

PlannedTree::Place PlannedTree::find(std::span<const std::string> path) const {
  const Node* node = &root_;
  for (size_t i = 0; i < path.size(); ++i) {
    if (node->written) {
      const json::Value* value = node->written;
      for (size_t j = i; j < path.size() && value; ++j) value = childOf(*value, path[j]);
      return {Place::Kind::insideWritten, value ? *value : json::Value(), nullptr};
    }
    const auto child = node->children.find(path[i]);
    if (child == node->children.end()) return {Place::Kind::untouched, {}, nullptr};
    node = &child->second;
  }
  if (node->written) return {Place::Kind::insideWritten, *node->written, nullptr};
  return {Place::Kind::onTheWay, {}, node};
}

json::Value PlannedTree::merged(const Node& node, const json::Value& before) const {
  if (node.written) return *node.written;
  json::Object out;
  std::unordered_set<std::string_view> seen;
  if (const json::Object* members = before.asObject()) {
    out.reserve(members->size() + node.children.size());
    for (const auto& [key, child] : *members) {
      const auto overlay = node.children.find(key);
      if (overlay == node.children.end()) {
        out.appendUnique(key, child);
        continue;
      }
      seen.insert(overlay->first);
      json::Value value = merged(overlay->second, child);
      if (!value.isNull()) out.appendUnique(key, std::move(value));
    }
  }
  for (const auto& [key, child] : node.children) {
    if (seen.count(key)) continue;
    json::Value value = merged(child, json::Value());
    if (!value.isNull()) out.appendUnique(key, std::move(value));
  }
  return out.empty() ? json::Value() : json::Value::object(std::move(out));
}

}  // namespace service::rules
