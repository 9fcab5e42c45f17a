#include "app/ViewControllers/Channel/HomeViewController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void HomeViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.outlet("searchField", searchField);
  binder.outlet("bannerContainer", bannerContainer);
  binder.outlet("indicatorView", indicatorView);
  binder.outlet("bannerContainerHeightConstraint", bannerContainerHeightConstraint);
  binder.outlet("tableViewBottonConstraint", tableViewBottonConstraint);
  binder.action("addButtonAction", &HomeViewController::addButtonAction);
}

}  // namespace wrenfold
