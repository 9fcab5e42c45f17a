#include "shell/window/TreeChanges.h"

#include <unordered_set>

namespace shell {

namespace json = platform::json;

namespace {

using FlatViews = std::unordered_map<int64_t, json::Value>;

std::optional<int64_t> viewId(const json::Value& node) {
  const json::Value* id = node.find("id");
  return id ? id->exactInt64() : std::nullopt;
}

// Adds `node` and everything under it to `views`, each with its subviews as ids; false on a
// view without an id or an id seen twice.
bool flattenNode(const json::Value& node, FlatViews& views) {
  const json::Object* members = node.asObject();
  const auto id = viewId(node);
  if (!members || !id) return false;
  json::Object flat;
  flat.reserve(members->size());
  for (const auto& [key, value] : *members) {
    if (key != "subviews") {
      flat.appendUnique(key, value);
      continue;
    }
    const json::Array* children = value.asArray();
    if (!children) return false;
    json::Array ids;
    ids.reserve(children->size());
    for (const auto& child : *children) {
      if (!flattenNode(child, views)) return false;
      ids.push_back(json::Value::integer(*viewId(child)));
    }
    flat.appendUnique(key, json::Value::array(std::move(ids)));
  }
  return views.emplace(*id, json::Value::object(std::move(flat))).second;
}

// The view `id` with its subviews put back in place of their ids; none when one is missing
// or the views name each other in a loop.
std::optional<json::Value> rebuildNode(int64_t id, const FlatViews& views, std::unordered_set<int64_t>& onPath) {
  const auto found = views.find(id);
  if (found == views.end() || !onPath.insert(id).second) return std::nullopt;
  json::Object node;
  for (const auto& [key, value] : *found->second.asObject()) {
    if (key != "subviews") {
      node.appendUnique(key, value);
      continue;
    }
    const json::Array* ids = value.asArray();
    if (!ids) return std::nullopt;
    json::Array children;
    children.reserve(ids->size());
    for (const auto& childId : *ids) {
      const auto child = childId.exactInt64();
      auto rebuilt = child ? rebuildNode(*child, views, onPath) : std::nullopt;
      if (!rebuilt) return std::nullopt;
      children.push_back(std::move(*rebuilt));
    }
    node.appendUnique(key, json::Value::array(std::move(children)));
  }
  onPath.erase(id);
  return json::Value::object(std::move(node));
}

std::string quoted(const std::string& text) { return json::serialize(json::Value::string(text)).value_or("\"\""); }

}  // namespace

std::optional<FlatTree> flattenTree(const json::Value& document) {
  const json::Object* members = document.asObject();
  const json::Value* tree = document.find("tree");
  if (!members || !tree) return std::nullopt;
  FlatTree flat;
  for (const auto& [key, value] : *members) {
    if (key == "version" || key == "tree") continue;
    auto text = json::serialize(value);
    if (!text) return std::nullopt;
    flat.members.emplace(key, std::move(*text));
  }
  FlatViews views;
  if (!flattenNode(*tree, views)) return std::nullopt;
  flat.root = *viewId(*tree);
  flat.views.reserve(views.size());
  for (auto& [id, view] : views) {
    auto text = json::serialize(view);
    if (!text) return std::nullopt;
    flat.views.emplace(id, std::move(*text));
  }
  return flat;
}

std::string changeMessage(const FlatTree& before, const FlatTree& after, uint64_t base, uint64_t version) {
  std::string out = "{\"type\":\"changes\",\"base\":" + std::to_string(base) + ",\"version\":" + std::to_string(version);
  out += ",\"members\":{";
  bool first = true;
  for (const auto& [key, text] : after.members) {
    const auto old = before.members.find(key);
    if (old != before.members.end() && old->second == text) continue;
    if (!first) out += ',';
    first = false;
    out += quoted(key);
    out += ':';
    out += text;
  }
  out += "},\"removedMembers\":[";
  first = true;
  for (const auto& [key, text] : before.members) {
    if (after.members.count(key)) continue;
    if (!first) out += ',';
    first = false;
    out += quoted(key);
  }
  out += "],\"views\":[";
  first = true;
  for (const auto& [id, text] : after.views) {
    const auto old = before.views.find(id);
    if (old != before.views.end() && old->second == text) continue;
    if (!first) out += ',';
    first = false;
    out += text;
  }
  out += "],\"removedViews\":[";
  first = true;
  for (const auto& [id, text] : before.views) {
    if (after.views.count(id)) continue;
    if (!first) out += ',';
    first = false;
    out += std::to_string(id);
  }
  out += ']';
  if (after.root != before.root) out += ",\"root\":" + std::to_string(after.root);
  out += '}';
  return out;
}

std::optional<json::Value> applyChanges(const json::Value& document, const json::Value& changes) {
  const json::Object* members = document.asObject();
  const json::Value* tree = document.find("tree");
  const json::Value* version = document.find("version");
  const json::Value* base = changes.find("base");
  const json::Value* target = changes.find("version");
  const json::Object* changed = changes.find("members") ? changes.find("members")->asObject() : nullptr;
  const json::Array* removedMembers =
      changes.find("removedMembers") ? changes.find("removedMembers")->asArray() : nullptr;
  const json::Array* views = changes.find("views") ? changes.find("views")->asArray() : nullptr;
  const json::Array* removedViews = changes.find("removedViews") ? changes.find("removedViews")->asArray() : nullptr;
  if (!members || !tree || !version || !base || !target || !changed || !removedMembers || !views || !removedViews ||
      !changes.findString("type") || *changes.findString("type") != "changes" || !(*version == *base)) {
    return std::nullopt;
  }

  FlatViews flat;
  if (!flattenNode(*tree, flat)) return std::nullopt;
  for (const auto& id : *removedViews) {
    const auto removed = id.exactInt64();
    if (!removed) return std::nullopt;
    flat.erase(*removed);
  }
  for (const auto& view : *views) {
    const auto id = viewId(view);
    if (!id || !view.asObject()) return std::nullopt;
    flat.insert_or_assign(*id, view);
  }
  int64_t root = *viewId(*tree);
  if (const json::Value* newRoot = changes.find("root")) {
    const auto id = newRoot->exactInt64();
    if (!id) return std::nullopt;
    root = *id;
  }
  std::unordered_set<int64_t> onPath;
  auto rebuilt = rebuildNode(root, flat, onPath);
  if (!rebuilt) return std::nullopt;

  json::Object result;
  result.appendUnique("version", *target);
  for (const auto& [key, value] : *members) {
    if (key == "version" || key == "tree") continue;
    if (const json::Value* replaced = changed->find(key)) {
      result.appendUnique(key, *replaced);
    } else {
      result.appendUnique(key, value);
    }
  }
  for (const auto& [key, value] : *changed) {
    if (!result.find(key)) result.appendUnique(key, value);
  }
  for (const auto& key : *removedMembers) {
    if (const std::string* name = key.asString()) result.erase(*name);
  }
  result.appendUnique("tree", std::move(*rebuilt));
  return json::Value::object(std::move(result));
}

}  // namespace shell
