/*
 * Keeps a stack of child screens and shows only the top one's view, inside a container that sizes
 * its subviews to its own bounds. Each stack change records the old top, edits stack_ and the
 * child links, then calls show(). show() moves appearance and the view from the old top to the new
 * one. Popped screens are removed as children only after show() has run.
 */
#include "platform/ui/NavigationController.h"

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// Fills a container with a child's view.
class ContainerView : public View {
 public:
  using View::View;
  // Each child gets the container's full size at the origin, e.g. a 390×844 container frames its
  // child at {0, 0, 390, 844}.
  void layoutSubviews() override {
    for (const auto& child : subviews()) child->setFrame({0, 0, frame().width, frame().height});
  }
};

}  // namespace

std::shared_ptr<NavigationController> NavigationController::make(std::shared_ptr<ViewController> root) {
  auto navigation = std::make_shared<NavigationController>();
  navigation->setViewControllers({std::move(root)}, false);
  return navigation;
}

void NavigationController::loadView() {
  // The container starts at the window size. The top screen's view is added only when the stack is
  // not empty.
  auto view = std::make_shared<ContainerView>(Rect{0, 0, kWindowSize.width, kWindowSize.height});
  setView(view);
  if (auto top = topViewController()) view->addSubview(top->view());
}

std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildren() const {
  // Only the top is reported, so screens below it never count as visible.
  if (auto top = topViewController()) return {top};
  return {};
}

void NavigationController::show(const std::shared_ptr<ViewController>& from, bool animated, Transition kind) {
  // The record is written before the early return, so a change that keeps the same top still
  // records its kind.
  lastTransition_ = TransitionRecord{kind, animated};
  auto to = topViewController();
  if (from == to) return;
  const bool onScreen = isVisible();
  // Appearance moves only when this container is itself visible. A stack in an off-screen tab
  // swaps views silently.
  if (from && onScreen) from->setAppearance(Appearance::OffScreen, animated);
  if (isViewLoaded()) {
    if (from) {
      // Focus is cleared from the old view's subtree before that view is detached.
      if (Window* window = view()->window()) window->focusLostInside(*from->view());
      // The old view is removed only while it still sits inside this container, so a view already
      // moved elsewhere is left alone.
      if (from->isViewLoaded() && from->view()->superview() == view().get()) from->view()->removeFromSuperview();
    }
    // When this container's view is not loaded, nothing is attached here; loadView adds the top
    // later.
    if (to) view()->addSubview(to->view());
  }
  if (to && onScreen) to->setAppearance(Appearance::OnScreen, animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> screens, bool animated) {
  PLATFORM_CHECK_MAIN_THREAD();
  auto from = topViewController();
  // Old children are detached before the new list is added, so a screen in both lists is removed
  // and added again.
  for (const auto& old : std::vector(stack_)) removeChild(old);
  stack_.clear();
  for (auto& screen : screens) {
    // Null entries are dropped. An empty or all-null list leaves an empty stack and keeps the
    // current tab item.
    if (!screen) continue;
    addChild(screen);
    stack_.push_back(std::move(screen));
  }
  // A stack shows its root screen's tab item in a tab bar.
  if (!stack_.empty()) setTabBarItem(stack_.front()->tabBarItem());
  // When the new top is the same object as the old one, show only records the transition.
  show(from, animated, Transition::Replace);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> screen, bool animated) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (!screen) return;
  // A screen that already has a parent or a presenter is refused.
  if (screen->parent() || screen->presentingViewController()) {
    DebugLog::write("Pushing a screen that is already shown elsewhere is not supported");
    return;
  }
  auto from = topViewController();
  addChild(screen);
  stack_.push_back(std::move(screen));
  show(from, animated, Transition::Push);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  PLATFORM_CHECK_MAIN_THREAD();
  // With only the root or an empty stack, nothing is popped.
  if (stack_.size() < 2) return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  // show runs while popped is still a child, so its view leaves this container before removeChild.
  show(popped, animated, Transition::Pop);
  removeChild(popped);
  return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (stack_.size() < 2) return {};
  // The screens above the root are copied bottom to top before resize drops them.
  std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + 1, stack_.end());
  auto from = topViewController();
  stack_.resize(1);
  show(from, animated, Transition::PopToRoot);
  for (const auto& screen : popped) removeChild(screen);
  return popped;
}

// Only the flag is stored; animated has no effect.
void NavigationController::setNavigationBarHidden(bool hidden, bool /*animated*/) { navigationBarHidden_ = hidden; }

}  // namespace platform::ui
