#pragma once

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Root screen of the Home tab: the category list, the search entry, the add button and the
// banner slot at the bottom. Its behaviour is built on these outlets by the Home screen work.
class HomeViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "HomeViewController";

  platform::ui::Outlet<platform::ui::TableView> tableView;
  platform::ui::Outlet<platform::ui::TextField> searchField;
  platform::ui::Outlet<platform::ui::View> bannerContainer;
  platform::ui::Outlet<platform::ui::ActivityIndicatorView> indicatorView;
  platform::ui::Outlet<platform::ui::LayoutConstraint> bannerContainerHeightConstraint;
  platform::ui::Outlet<platform::ui::LayoutConstraint> tableViewBottonConstraint;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  virtual void addButtonAction() {}
};

}  // namespace wrenfold
