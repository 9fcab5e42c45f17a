/*
 * Keeps a control's target-actions as a list of event, name and callback, and runs them on demand.
 * It also exposes the enabled and selected states and the action names as view properties.
 * applyLayoutProperties and describe first let View do its part, then read or write this class's
 * property table.
 */
#include "platform/ui/Control.h"

namespace platform::ui {

void Control::addAction(ControlEvent event, std::string name, std::function<void()> action) {
  actions_.push_back({event, std::move(name), std::move(action)});
}

void Control::removeActions(ControlEvent event) {
  // Removes every action for that event, whatever its name.
  std::erase_if(actions_, [event](const Action& a) { return a.event == event; });
}

void Control::sendActions(ControlEvent event) {
  // The shared reference keeps the control alive while an action drops the last other owner.
  // shared_from_this requires the control to be owned by a shared_ptr.
  auto keepAlive = shared_from_this();
  const auto actions = actions_;  // an action may change the list
  for (const Action& action : actions) {
    // Actions with an empty callback are skipped; actions added during the loop run only from the
    // next call.
    if (action.event == event && action.run) action.run();
  }
}

std::vector<std::string> Control::actionNames(ControlEvent event) const {
  std::vector<std::string> names;
  for (const Action& action : actions_) {
    if (action.event == event) names.push_back(action.name);
  }
  return names;
}

std::span<const ViewProperty<Control>> Control::properties() {
  using Value = json::Value;
  using Node = json::Object;
  // Each entry holds a key, a reader for layout files (null when not settable from layout) and a
  // writer that returns none for the default value, so descriptions list only what differs from
  // it.
  static const ViewProperty<Control> table[] = {
      {"enabled",
       [](Control& c, const Value& value, const Node&) {
         if (auto enabled = value.asBool()) c.setEnabled(*enabled);
       },
       [](const Control& c) -> std::optional<Value> {
         // Enabled is the default, so only a disabled control writes the key.
         if (c.enabled_) return std::nullopt;
         return Value::boolean(false);
       }},
      {"selected", nullptr,
       [](const Control& c) -> std::optional<Value> {
         if (!c.selected_) return std::nullopt;
         return Value::boolean(true);
       }},
      // The names of the actions for every event, in the order they were added.
      {"actions", nullptr,
       [](const Control& c) -> std::optional<Value> {
         // The list covers all events together, without saying which event each action belongs to.
         if (c.actions_.empty()) return std::nullopt;
         json::Array names;
         for (const Action& action : c.actions_) names.push_back(Value::string(action.name));
         return Value::array(std::move(names));
       }},
  };
  return table;
}

void Control::applyLayoutProperties(const json::Object& node) {
  View::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void Control::describe(json::Object& out) const {
  View::describe(out);
  describeProperties(*this, properties(), out);
}

}  // namespace platform::ui
