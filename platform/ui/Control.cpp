#include "platform/ui/Control.h"

namespace platform::ui {

void Control::addAction(ControlEvent event, std::string name, std::function<void()> action) {
  actions_.push_back({event, std::move(name), std::move(action)});
}

void Control::removeActions(ControlEvent event) {
  std::erase_if(actions_, [event](const Action& a) { return a.event == event; });
}

void Control::sendActions(ControlEvent event) {
  auto keepAlive = shared_from_this();
  const auto actions = actions_;  // an action may change the list
  for (const Action& action : actions) {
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

void Control::describe(json::Object& out) const {
  View::describe(out);
  if (!enabled_) out.set("enabled", json::Value::boolean(false));
  if (selected_) out.set("selected", json::Value::boolean(true));
  json::Array names;
  for (const Action& action : actions_) names.push_back(json::Value::string(action.name));
  if (!names.empty()) out.set("actions", json::Value::array(std::move(names)));
}

}  // namespace platform::ui
