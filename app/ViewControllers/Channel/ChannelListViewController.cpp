#include "app/ViewControllers/Channel/ChannelListViewController.h"
#include "platform/ui/OutletBinder.h"
#include "app/App/Navigation.h"

namespace wrenfold {

void ChannelListViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.outlet("titleLabel", titleLabel);
  binder.action("backAction", &ChannelListViewController::backAction);
}

void ChannelListViewController::backAction() { popScreen(*this); }

std::shared_ptr<platform::ui::TableViewCell> ChannelListViewController::cellForRow(platform::ui::TableView& table,
                                                                               platform::ui::IndexPath path) {
  return table.dequeueReusableCell("ChannelInfoCell", path);
}

}  // namespace wrenfold
