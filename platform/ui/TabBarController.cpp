/*
 * Holds the tab screens as child controllers and keeps the tab bar's items and selection in step
 * with them. Only the selected screen's view sits in the container, below the bar. Every change of
 * selection goes through showSelected, which moves appearance state and the view from the previous
 * screen to the new one. Taps arrive through the bar's handler and consult the delegate;
 * setSelectedIndex does not.
 */
#include "platform/ui/TabBarController.h"

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// The selected tab's view above the tab bar.
class TabContainerView : public View {
 public:
  using View::View;
  void layoutSubviews() override {
    // Clamped at zero: a frame 844 high gives 761 for content, and a frame under 83 gives 0
    // instead of a negative height.
    const double contentHeight = std::max(0.0, frame().height - TabBar::kHeight);
    for (const auto& child : subviews()) {
      if (dynamic_cast<TabBar*>(child.get())) {
        child->setFrame({0, contentHeight, frame().width, TabBar::kHeight});
      } else {
        child->setFrame({0, 0, frame().width, contentHeight});
        // The screen keeps only the container's top safe inset, because the bar covers the bottom.
        child->setSafeAreaInsets(EdgeInsets{safeAreaInsets().top, 0, 0, 0});
      }
    }
  }
};

}  // namespace

TabBarController::TabBarController() : tabBar_(std::make_shared<TabBar>()) {
  tabBar_->setIdentifier("tabBar");
}

void TabBarController::loadView() {
  auto view = std::make_shared<TabContainerView>(Rect{0, 0, kWindowSize.width, kWindowSize.height});
  setView(view);
  view->addSubview(tabBar_);
  tabBar_->setOnItemTapped(bindWeak(&TabBarController::userTappedItem, this));
  // Index 0 puts the screen's view beneath the bar added above.
  if (auto selected = selectedViewController()) view->insertSubview(selected->view(), 0);
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> screens) {
  PLATFORM_CHECK_MAIN_THREAD();
  // Captured before the old tabs go, so showSelected can still move the previous screen off
  // screen.
  auto from = selectedViewController();
  for (const auto& old : std::vector(tabs_)) removeChild(old);
  tabs_.clear();
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (auto& screen : screens) {
    // Null entries are dropped, so indexes follow tabs_, not the passed list.
    if (!screen) continue;
    addChild(screen);
    items.push_back(screen->tabBarItem());
    tabs_.push_back(std::move(screen));
  }
  tabBar_->setItems(std::move(items));
  selected_.reset();
  // The selection resets to the first tab, or to none when there are no tabs.
  if (!tabs_.empty()) selected_ = 0;
  tabBar_->setSelectedIndex(selected_);
  showSelected(from);
}

void TabBarController::setSelectedIndex(size_t index) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (index >= tabs_.size()) return;
  auto from = selectedViewController();
  selected_ = index;
  tabBar_->setSelectedIndex(selected_);
  showSelected(from);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  // Also yields null for an index that is no longer below tabs_.size().
  return selected_ && *selected_ < tabs_.size() ? tabs_[*selected_] : nullptr;
}

void TabBarController::showSelected(const std::shared_ptr<ViewController>& from) {
  auto to = selectedViewController();
  // The same screen, or null on both sides, leaves nothing to move.
  if (from == to) return;
  const bool onScreen = isVisible();
  if (from && onScreen) from->setAppearance(Appearance::OffScreen);
  if (isViewLoaded()) {
    // The old view is removed only if it is still in this container, and focus inside it is
    // dropped first.
    if (from && from->isViewLoaded() && from->view()->superview() == view().get()) {
      if (Window* window = view()->window()) window->focusLostInside(*from->view());
      from->view()->removeFromSuperview();
    }
    if (to) view()->insertSubview(to->view(), 0);
  }
  if (to && onScreen) to->setAppearance(Appearance::OnScreen);
}

void TabBarController::userTappedItem(size_t index) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (index >= tabs_.size()) return;
  auto keepAlive = shared_from_this();
  auto screen = tabs_[index];
  // A veto from the delegate stops both the selection and didSelect.
  if (auto d = delegate(); d && !d->shouldSelect(*this, *screen)) return;
  setSelectedIndex(index);
  if (auto d = delegate()) d->didSelect(*this, *screen);
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildren() const {
  if (auto selected = selectedViewController()) return {selected};
  return {};
}

}  // namespace platform::ui
