/*
 * Shows this device's channel requests. viewDidLoad asks the network gateway once for them, the
 * weakly bound answer fills `requests`, and the table, with this screen as its data source,
 * reloads from that vector.
 */
#include "app/ViewControllers/Channel/ChannelRequestStatusViewController.h"

#include "app/App/Navigation.h"
#include "app/Cells/ChannelRequestCell.h"
#include "app/Network/NetworkHandler.h"
#include "app/Network/Utility.h"
#include "platform/runtime/BindWeak.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

namespace ui = platform::ui;

void ChannelRequestStatusViewController::bindLayout(ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.action("backAction", &ChannelRequestStatusViewController::backAction);
}

void ChannelRequestStatusViewController::viewDidLoad() {
  tableView->setTableFooterView(std::make_shared<ui::View>());
  tableView->setDataSource(weakAs<ui::TableViewDataSource>());
  network->fetchRequests(

      Utility::shared().deviceId,
      platform::bindWeak(
          [](ChannelRequestStatusViewController& self, std::vector<ChannelRequest> list,
             std::optional<platform::services::ServiceError> error) {
            // An error empties the rows instead of keeping any earlier list.
            self.requests = error ? std::vector<ChannelRequest>{} : std::move(list);
            self.tableView->reloadData();
          },
          this));
}

void ChannelRequestStatusViewController::backAction() { popScreen(*this); }

// The single section's row count follows `requests`, so rows appear only after the answer triggers
// reloadData.
size_t ChannelRequestStatusViewController::numberOfRows(ui::TableView&, size_t) { return requests.size(); }

std::shared_ptr<ui::TableViewCell> ChannelRequestStatusViewController::cellForRow(ui::TableView& table,
                                                                                  ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCell<ChannelRequestCell>(kCellIdentifier, indexPath);
  // Rows are read with at(), so a row index past the end of `requests` throws std::out_of_range
  // instead of reading past the vector.
  cell->configure(requests.at(indexPath.row));
  return cell;
}

}  // namespace wrenfold
