#include "app/ViewControllers/Channel/CategorySelectionViewController.h"
#include "platform/ui/OutletBinder.h"
#include "app/App/Navigation.h"

namespace wrenfold {

void CategorySelectionViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.action("backAction", &CategorySelectionViewController::backAction);
}

void CategorySelectionViewController::backAction() { popScreen(*this); }

}  // namespace wrenfold
