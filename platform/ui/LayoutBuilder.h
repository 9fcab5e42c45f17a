#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"

namespace platform::ui {

class LayoutClassRegistry;
class View;
class ViewController;

// Turns the view nodes of a layout file into views, connects outlets and actions, and makes
// cell prototypes into registered cell factories. The node format is described in
// docs of the layout files (resources/layouts/README.md). A node the builder cannot honour
// (an unknown class, a constraint naming an unknown view, an outlet or action the owner
// does not declare) is a packaging fault and stops the process with a message naming the
// layout. Main thread only.
class LayoutBuilder {
 public:
  LayoutBuilder(std::string layoutName, const LayoutClassRegistry& registry);
  ~LayoutBuilder();

  // The root view of a screen, bound to `screen` (its outlets, actions, data sources);
  // `screenName` names the screen in messages.
  std::shared_ptr<View> buildScreenView(const json::Value& node, ViewController& screen, const std::string& screenName);
  // One cell made from a prototype node; the cell owns the outlets inside it.
  std::shared_ptr<View> buildCell(const json::Value& node);

 private:
  struct Scope;
  struct PendingConstraint;
  // A cell prototype's root node owns the outlets inside it and is a TableViewCell unless it
  // names its class.
  enum class NodeRole { View, CellRoot };
  std::shared_ptr<View> buildNode(const json::Value& node, View* parent, Scope& scope, NodeRole role);
  void buildChildren(const json::Object& node, View& view, Scope& scope);
  void finish();
  [[noreturn]] void fail(const std::string& message) const;

  std::string layoutName_;
  const LayoutClassRegistry& registry_;
  std::vector<std::unique_ptr<Scope>> scopes_;
  std::vector<PendingConstraint> constraints_;
  std::vector<std::pair<std::string, std::shared_ptr<View>>> ids_;
};

}  // namespace platform::ui
