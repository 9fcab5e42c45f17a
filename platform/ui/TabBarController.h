#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class TabBarController;

// Hooks around the user's tab taps. Defaults allow every selection and do nothing after.
class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool shouldSelect(TabBarController&, ViewController&) { return true; }
  virtual void didSelect(TabBarController&, ViewController&) {}
};

// Tabs of screens with a tab bar at the bottom; the selected screen fills the space above
// it. Switching tabs keeps every tab's screen (and so every navigation stack) as it was. The
// delegate is held weakly.
class TabBarController : public ViewController {
 public:
  TabBarController();
  std::string_view kind() const override { return "tabs"; }

  void setViewControllers(std::vector<std::shared_ptr<ViewController>> screens);
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
  // Programmatic selection: no delegate calls. Out-of-range indexes are ignored.
  void setSelectedIndex(size_t index);
  std::optional<size_t> selectedIndex() const { return selected_; }
  std::shared_ptr<ViewController> selectedViewController() const;

  void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  const std::shared_ptr<TabBar>& tabBar() const { return tabBar_; }

  // User event: a tap on the item at `index` (also the one already shown): asks the delegate
  // whether to select, selects, then tells the delegate.
  void userTappedItem(size_t index);

  std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;
  void loadView() override;

 private:
  void showSelected(const std::shared_ptr<ViewController>& from);

  std::vector<std::shared_ptr<ViewController>> tabs_;
  std::optional<size_t> selected_;
  std::shared_ptr<TabBar> tabBar_;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace platform::ui
