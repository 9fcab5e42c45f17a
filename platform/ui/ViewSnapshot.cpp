/*
 * Turns a view tree into either a nested JSON snapshot or a one-line text form. Both recurse over
 * childrenForSnapshot() and read each view's describe() output, after the public entry points have
 * run a layout pass.
 */
#include "platform/ui/ViewSnapshot.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
namespace {

json::Value snapshotOf(const View& view) {
  json::Object out;
  view.describe(out);
  // Only a view owned by a controller gets "screen", and its kind and title come from that
  // controller, not from the view.
  if (auto owner = view.owningController()) {
    out.set("screen", json::Value::object({{"kind", json::Value::string(std::string(owner->kind()))},
                                           {"title", json::Value::string(owner->title())}}));
  }
  json::Array children;
  for (const auto& child : view.childrenForSnapshot()) children.push_back(snapshotOf(*child));
  // A leaf has no "subviews" member at all, rather than an empty array.
  if (!children.empty()) out.set("subviews", json::Value::array(std::move(children)));
  return json::Value::object(std::move(out));
}

void appendCompact(const View& view, std::string& out) {
  json::Object state;
  view.describe(state);
  out += view.kind();
  if (!view.identifier().empty()) out += "#" + view.identifier();
  std::string details;
  // Keys are checked in this fixed order, so a view with both text and title lists text first.
  // Strings are quoted except an image name, and booleans print as key=true or key=false.
  for (const char* key : {"text", "title", "image", "on", "selected"}) {
    const json::Value* value = state.find(key);
    if (!value) continue;
    if (!details.empty()) details += ' ';
    if (const std::string* text = value->asString()) {
      details += std::string(key) == "image" ? *text : "\"" + *text + "\"";
    } else if (auto flag = value->asBool()) {
      details += std::string(key) + "=" + (*flag ? "true" : "false");
    }
  }
  if (!details.empty()) out += "[" + details + "]";
  std::string inner;
  for (const auto& child : view.childrenForSnapshot()) {
    // A hidden child is left out together with its whole subtree.
    if (child->isHidden()) continue;
    if (!inner.empty()) inner += ' ';
    appendCompact(*child, inner);
  }
  if (!inner.empty()) out += "{" + inner + "}";
}

}  // namespace

json::Value snapshotTree(View& root) {
  root.layoutIfNeeded();
  return snapshotOf(root);
}

std::string compactDescription(View& root) {
  root.layoutIfNeeded();
  std::string out;
  if (!root.isHidden()) appendCompact(root, out);
  return out;
}

}  // namespace platform::ui
