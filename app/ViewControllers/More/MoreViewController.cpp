#include "app/ViewControllers/More/MoreViewController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void MoreViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
}

}  // namespace wrenfold
