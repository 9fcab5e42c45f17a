/*
 * Keeps the screen stack as the window's subviews, starting at root_ and following each
 * presentedViewController(). setRootViewController() swaps the root, and presentationsChanged()
 * frames and restacks the presented screens above it. Focus is held as a weak reference and is
 * dropped when its subtree leaves.
 */
#include "platform/ui/Window.h"

#include "platform/runtime/ThreadCheck.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

Window::Window() : View(Rect{0, 0, kWindowSize.width, kWindowSize.height}) {
  setBackgroundColor(Color::black());
  setSafeAreaInsets(kSafeAreaInsets);
}

void Window::setRootViewController(std::shared_ptr<ViewController> root) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (root == root_) return;
  auto old = root_;
  if (old) {
    old->setAppearance(Appearance::OffScreen);
    focusLostInside(*old->view());
  }
  // Iterates a copy because each removal changes subviews(). This also takes out the views of
  // screens the old root presented.
  for (const auto& child : std::vector(subviews())) child->removeFromSuperview();
  root_ = std::move(root);
  if (root_) {
    auto view = root_->view();
    view->setFrame(bounds());
    view->setSafeAreaInsets(kSafeAreaInsets);
    addSubview(view);
    // Screens the new root already presents are framed and stacked before the root is marked on
    // screen.
    presentationsChanged();
    root_->setAppearance(Appearance::OnScreen);
  }
}

std::vector<std::shared_ptr<ViewController>> Window::screenStack() const {
  std::vector<std::shared_ptr<ViewController>> stack;
  for (auto screen = root_; screen; screen = screen->presentedViewController()) stack.push_back(screen);
  return stack;
}

std::shared_ptr<ViewController> Window::topmostViewController() const {
  const auto stack = screenStack();
  return stack.empty() ? nullptr : stack.back();
}

void Window::setFocusedView(std::shared_ptr<View> view) {
  PLATFORM_CHECK_MAIN_THREAD();
  auto previous = focused_.lock();
  if (previous == view) return;
  // Focus is recorded before the previous view is told, so focusedView() already returns the new
  // view during focusLost().
  focused_ = view;
  if (previous) previous->focusLost();
}

void Window::focusLostInside(View& subtree) {
  auto focused = focused_.lock();
  if (focused && (focused.get() == &subtree || focused->isDescendant(subtree))) setFocusedView(nullptr);
}

void Window::presentationsChanged() {
  const auto stack = screenStack();
  for (size_t i = 1; i < stack.size(); ++i) {
    auto view = stack[i]->view();
    const bool sheet = stack[i]->modalPresentationStyle() == ModalPresentationStyle::PageSheet;
    // A page sheet starts 57 points down and is that much shorter: in the 390 × 844 window its
    // frame is {0, 57, 390, 787}, and only the bottom safe inset is kept.
    view->setFrame(sheet ? Rect{0, kPageSheetTop, bounds().width, bounds().height - kPageSheetTop} : bounds());
    view->setSafeAreaInsets(sheet ? EdgeInsets{0, 0, kSafeAreaInsets.bottom, 0} : kSafeAreaInsets);
    // The view is added again only when it is not already the window's last subview.
    if (view->superview() != this || subviews().back() != view) addSubview(view);
  }
}

}  // namespace platform::ui
