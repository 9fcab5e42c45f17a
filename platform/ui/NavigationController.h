#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

// A stack of screens; the top one fills the container's view. The stack keeps every screen
// pushed on it while the container is off screen (another tab). Each change records whether
// it was animated (lastTransition) for the shell and tests. The stack's tab item is its root
// screen's.
class NavigationController : public ViewController {
 public:
  enum class Transition { Push, Pop, PopToRoot, Replace };
  struct TransitionRecord {
    Transition kind;
    bool animated;
  };

  NavigationController() = default;
  // A stack holding `root` as its only screen.
  static std::shared_ptr<NavigationController> make(std::shared_ptr<ViewController> root);
  std::string_view kind() const override { return "navigation"; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> screens, bool animated);
  // Pushing a screen that is already in a container is a program fault (it is ignored with a
  // debug line).
  void pushViewController(std::shared_ptr<ViewController> screen, bool animated);
  // Pops the top screen and returns it; the root is never popped (returns null).
  std::shared_ptr<ViewController> popViewController(bool animated);
  // Pops all but the root; returns the popped screens, bottom to top.
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);

  bool isNavigationBarHidden() const { return navigationBarHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  std::optional<TransitionRecord> lastTransition() const { return lastTransition_; }

  std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;
  void loadView() override;

 private:
  // Swaps the shown view and moves appearance from `from` to the new top.
  void show(const std::shared_ptr<ViewController>& from, bool animated, Transition kind);

  std::vector<std::shared_ptr<ViewController>> stack_;
  bool navigationBarHidden_ = false;
  std::optional<TransitionRecord> lastTransition_;
};

}  // namespace platform::ui
