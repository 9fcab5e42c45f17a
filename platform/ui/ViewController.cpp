/*
 * Runs a screen's lifecycle, containment and modal presentation. The root view is made lazily on
 * the first view() call. Children are owned by their container and point back weakly.
 * Presentations are stored on the topmost ancestor, the presentation host, as an owning presented_
 * link with a weak presenting_ link back. present and dismiss move screens on and off screen
 * through setAppearance, which runs the will/did hooks, passes the change down to visibleChildren,
 * and tells the window that the presentation chain changed.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

ViewController::ViewController() { PLATFORM_CHECK_MAIN_THREAD(); }

ViewController::~ViewController() = default;

std::shared_ptr<View> ViewController::view() {
  PLATFORM_CHECK_MAIN_THREAD();
  if (!viewLoaded_) {
    // Set before loading, so a loader or loadView that calls view() again gets the still-empty
    // view_ instead of recursing.
    viewLoaded_ = true;
    auto keepAlive = shared_from_this();
    if (viewLoader_) {
      view_ = viewLoader_(*this);
    } else {
      loadView();
    }
    // A loader returning null, or a loadView override that sets no view, gets a plain window-sized
    // view without the white background.
    if (!view_) view_ = std::make_shared<View>(Rect{0, 0, kWindowSize.width, kWindowSize.height});
    // The owner link lets each layout pass of the root view call viewDidLayoutSubviews.
    view_->setOwningController(weak_from_this());
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() {
  view_ = std::make_shared<View>(Rect{0, 0, kWindowSize.width, kWindowSize.height});
  view_->setBackgroundColor(Color::white());
}

const std::shared_ptr<TabBarItem>& ViewController::tabBarItem() {
  if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>();
  return tabBarItem_;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // The search starts at the parent, so a container is never returned for itself.
  for (auto ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(ancestor)) return navigation;
  }
  return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
  for (auto ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
    if (auto tabs = std::dynamic_pointer_cast<TabBarController>(ancestor)) return tabs;
  }
  return nullptr;
}

void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
  PLATFORM_CHECK_MAIN_THREAD();
  // Adding a current child does nothing; a child of another container is moved here. No view is
  // added to any view tree.
  if (!child || child->parent().get() == this) return;
  if (auto old = child->parent()) old->removeChild(child);
  children_.push_back(child);
  child->parent_ = weak_from_this();
}

void ViewController::removeChild(const std::shared_ptr<ViewController>& child) {
  PLATFORM_CHECK_MAIN_THREAD();
  auto found = std::find(children_.begin(), children_.end(), child);
  // Removing a screen that isn't a child does nothing.
  if (found == children_.end()) return;
  child->parent_.reset();
  children_.erase(found);
}

ViewController* ViewController::presentationHost() {
  ViewController* host = this;
  while (auto up = host->parent()) host = up.get();
  return host;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
  // const_cast only because presentationHost is non-const; nothing is changed.
  auto* self = const_cast<ViewController*>(this);
  return self->presentationHost()->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  auto* self = const_cast<ViewController*>(this);
  return self->presentationHost()->presenting_.lock();
}

void ViewController::present(std::shared_ptr<ViewController> screen, bool animated, std::function<void()> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (!screen) return;
  auto keepAlive = shared_from_this();
  ViewController* host = presentationHost();
  // Refused when the host already presents, or when the screen is already presented or is embedded
  // as a child.
  if (host->presented_ || screen->presentingViewController() || screen->parent()) {
    DebugLog::write("Attempt to present a screen on a screen which is already presenting or a screen that is already shown");
    return;
  }
  host->presented_ = screen;
  screen->presenting_ = host->weak_from_this();
  lastTransitionAnimated_ = animated;
  host->lastTransitionAnimated_ = animated;
  // Loads the screen's view before any appearance call.
  screen->view();
  const bool hostVisible = host->isVisible();
  // Only FullScreen takes the host off screen; PageSheet and OverFullScreen leave it on screen
  // underneath.
  if (hostVisible && screen->modalPresentationStyle() == ModalPresentationStyle::FullScreen) {
    host->setAppearance(Appearance::OffScreen, animated);
  }
  // The window is notified of the changed chain before the screen's appear hooks run.
  if (Window* window = host->view()->window()) window->presentationsChanged();
  // Over an off-screen host, the new screen stays off screen.
  if (hostVisible) screen->setAppearance(Appearance::OnScreen, animated);
  if (completion) completion();
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  auto keepAlive = shared_from_this();
  ViewController* host = presentationHost();
  std::shared_ptr<ViewController> presenter;
  // Example: A presents B; B.dismiss finds B presents nothing, so A, its presenter, ends the
  // chain. With neither link, only the completion runs.
  if (host->presented_) {
    presenter = host->shared_from_this();
  } else {
    presenter = host->presenting_.lock();
  }
  lastTransitionAnimated_ = animated;
  if (presenter) presenter->finishDismissal(animated);
  if (completion) completion();
}

void ViewController::finishDismissal(bool animated) {
  auto keepAlive = shared_from_this();
  lastTransitionAnimated_ = animated;
  std::vector<std::shared_ptr<ViewController>> chain;
  // The whole stack on top of this screen: if A presents B and B presents C, the chain is [B, C].
  for (auto screen = presented_; screen; screen = screen->presented_) chain.push_back(screen);
  if (chain.empty()) return;
  // Taken before teardown: this screen comes back on screen only if the first presented screen had
  // hidden it and was itself visible.
  const bool wasHidden = chain.front()->modalPresentationStyle() == ModalPresentationStyle::FullScreen;
  const bool shown = chain.front()->isVisible();
  // Topmost first, so C disappears before B.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->setAppearance(Appearance::OffScreen, animated);
  for (auto& screen : chain) {
    screen->presenting_.reset();
    screen->presented_.reset();
    // Focus is dropped inside each dismissed view before that view leaves the tree.
    if (Window* window = screen->view()->window()) window->focusLostInside(*screen->view());
    screen->view()->removeFromSuperview();
  }
  // Releases this screen's ownership of the first presented screen.
  presented_.reset();
  if (Window* window = view()->window()) window->presentationsChanged();
  if (wasHidden && shown) setAppearance(Appearance::OnScreen, animated);
}

void ViewController::setAppearance(Appearance appearance, bool animated) {
  PLATFORM_CHECK_MAIN_THREAD();
  const bool visible = appearance == Appearance::OnScreen;
  // Repeating the current state runs no hooks.
  if (visible == visible_) return;
  auto keepAlive = shared_from_this();
  view();
  // visible_ turns true after viewWillAppear and false after the children disappear, so
  // isVisible() is false in viewWillAppear and still true in viewWillDisappear.
  if (visible) {
    viewWillAppear(animated);
    visible_ = true;
    for (const auto& child : visibleChildren()) child->setAppearance(Appearance::OnScreen, animated);
    viewDidAppear(animated);
  } else {
    viewWillDisappear(animated);
    for (const auto& child : visibleChildren()) child->setAppearance(Appearance::OffScreen, animated);
    visible_ = false;
    viewDidDisappear(animated);
  }
}

}  // namespace platform::ui
