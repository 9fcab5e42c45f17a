#include "app/ViewControllers/Channel/SearchViewController.h"
#include "platform/ui/OutletBinder.h"
#include "app/App/Navigation.h"

namespace wrenfold {

void SearchViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.outlet("searchField", searchField);
  binder.action("backAction", &SearchViewController::backAction);
}

void SearchViewController::backAction() { popScreen(*this); }

std::shared_ptr<platform::ui::TableViewCell> SearchViewController::cellForRow(platform::ui::TableView& table,
                                                                          platform::ui::IndexPath path) {
  return table.dequeueReusableCell("ChannelInfoCell", path);
}

}  // namespace wrenfold
