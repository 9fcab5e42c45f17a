#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

enum class ControlEvent { PrimaryAction, ValueChanged, EditingChanged };

// A view that the user works (button, switch, text field): enabled state and named
// target-actions per event. An action is the target's callback; capture the target weakly
// (std::weak_ptr), since the control does not know when its target goes away.
class Control : public View {
 public:
  using View::View;

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }

  // `name` is what the shell and tests see ("addButtonAction"); it need not be unique.
  void addAction(ControlEvent event, std::string name, std::function<void()> action);
  void removeActions(ControlEvent event);
  // Runs the actions for `event` in the order they were added.
  void sendActions(ControlEvent event);
  std::vector<std::string> actionNames(ControlEvent event) const;

  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<Control>> properties();

  struct Action {
    ControlEvent event;
    std::string name;
    std::function<void()> run;
  };
  std::vector<Action> actions_;
  bool enabled_ = true;
  bool selected_ = false;
};

}  // namespace platform::ui
