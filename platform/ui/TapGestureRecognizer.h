#pragma once

#include <functional>

namespace platform::ui {

// A tap recognizer attached to a view: fires its action when the view is tapped while the
// recognizer is enabled. The action is the owner's target-action; capture the owner weakly.
class TapGestureRecognizer {
 public:
  explicit TapGestureRecognizer(std::function<void()> action) : action_(std::move(action)) {}

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // Runs the action when enabled; returns whether it ran.
  bool fire() {
    if (!enabled_ || !action_) return false;
    auto action = action_;  // the action may remove this recognizer
    action();
    return true;
  }

 private:
  std::function<void()> action_;
  bool enabled_ = true;
};

}  // namespace platform::ui
