#include "app/ViewControllers/Channel/ChannelRequestStatusViewController.h"
#include "platform/ui/OutletBinder.h"
#include "app/App/Navigation.h"

namespace wrenfold {

void ChannelRequestStatusViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.action("backAction", &ChannelRequestStatusViewController::backAction);
}

void ChannelRequestStatusViewController::backAction() { popScreen(*this); }

}  // namespace wrenfold
