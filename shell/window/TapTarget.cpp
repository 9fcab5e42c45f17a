#include "shell/window/TapTarget.h"

#include <functional>

namespace shell {

namespace json = platform::json;

namespace {

// Visits the shown nodes below and including `node`, depth first, until `visit` says stop.
bool visitShown(const json::Value& node, const std::function<bool(const json::Value&)>& visit) {
  if (node.isTrue("hidden")) return false;
  if (visit(node)) return true;
  const json::Value* subviews = node.find("subviews");
  if (!subviews || !subviews->asArray()) return false;
  for (const auto& child : *subviews->asArray()) {
    if (visitShown(child, visit)) return true;
  }
  return false;
}

const json::Value* findById(const json::Value& node, const json::Value& id) {
  const json::Value* found = nullptr;
  visitShown(node, [&](const json::Value& candidate) {
    const json::Value* candidateId = candidate.find("id");
    if (candidateId && *candidateId == id) found = &candidate;
    return found != nullptr;
  });
  return found;
}

json::Value event(std::string type, const json::Value& id, std::optional<int64_t> index = std::nullopt) {
  json::Object out{{"type", json::Value::string(std::move(type))}, {"view", id}};
  if (index) out.set("index", json::Value::integer(*index));
  return json::Value::object(std::move(out));
}

// The index of the entry of `list` (an array member of `node`) whose "title" is `name`.
std::optional<int64_t> titledEntry(const json::Value& node, std::string_view list, std::string_view name) {
  const json::Value* entries = node.find(list);
  if (!entries || !entries->asArray()) return std::nullopt;
  for (size_t i = 0; i < entries->asArray()->size(); ++i) {
    const std::string* title = (*entries->asArray())[i].findString("title");
    if (title && *title == name) return static_cast<int64_t>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<json::Value> tapEventNamed(const json::Value& document, std::string_view name) {
  const json::Value* tree = document.find("tree");
  const json::Value* screens = document.find("screens");
  if (!tree || !screens || !screens->asArray() || screens->asArray()->empty()) return std::nullopt;
  const json::Value* topId = screens->asArray()->back().find("view");
  const json::Value* top = topId ? findById(*tree, *topId) : nullptr;
  if (!top) return std::nullopt;

  using Match = std::function<std::optional<json::Value>(const json::Value&)>;
  auto search = [&](const Match& match) {
    std::optional<json::Value> found;
    visitShown(*top, [&](const json::Value& node) {
      if (node.find("id")) found = match(node);
      return found.has_value();
    });
    return found;
  };
  const Match byOutlet = [&](const json::Value& node) -> std::optional<json::Value> {
    const std::string* identifier = node.findString("identifier");
    if (identifier && *identifier == name) return event("tap", *node.find("id"));
    return std::nullopt;
  };
  const Match byLabel = [&](const json::Value& node) -> std::optional<json::Value> {
    // An alert's own title is no button; its buttons are matched by entry.
    const std::string* kind = node.findString("kind");
    if (kind && *kind == "alert") return std::nullopt;
    for (const char* key : {"text", "title"}) {
      const std::string* shown = node.findString(key);
      if (shown && *shown == name) return event("tap", *node.find("id"));
    }
    return std::nullopt;
  };
  const Match byEntry = [&](const json::Value& node) -> std::optional<json::Value> {
    const std::string* kind = node.findString("kind");
    if (!kind) return std::nullopt;
    std::optional<int64_t> index;
    if (*kind == "tabBar" && (index = titledEntry(node, "items", name))) return event("tab", *node.find("id"), index);
    if (*kind == "alert" && (index = titledEntry(node, "actions", name))) {
      return event("alertAction", *node.find("id"), index);
    }
    return std::nullopt;
  };
  for (const Match* match : {&byOutlet, &byLabel, &byEntry}) {
    if (auto found = search(*match)) return found;
  }
  return std::nullopt;
}

}  // namespace shell
