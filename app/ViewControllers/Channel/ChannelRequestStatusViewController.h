#pragma once

#include <vector>

#include "app/Models/ChannelRequest.h"
#include "app/Network/NetworkHandler.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The channel requests sent from this device, newest first, each with its moderation status
// (pushed on the Home stack by the Add channel screen). The list is read once, when the
// screen loads; opening the screen anew reads it anew. Rows do not react to taps. Main
// thread only.
class ChannelRequestStatusViewController : public platform::ui::ViewController,
                                           public platform::ui::TableViewDataSource {
 public:
  static constexpr const char* kTypeName = "ChannelRequestStatusViewController";
  static constexpr const char* kCellIdentifier = "ChannelRequestCell";

  platform::ui::Outlet<platform::ui::TableView> tableView;
  // The gateway the requests are read through; the shared one unless replaced. Not owned.
  NetworkHandler* network = &NetworkHandler::shared();


  // The rows; empty until the gateway answers, and when it answers with an error.
  std::vector<ChannelRequest> requests;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Hides the separators below the last row and reads the requests of Utility's deviceId.
  // The read holds the screen weakly: an answer that arrives after the screen has gone is
  // dropped.
  void viewDidLoad() override;
  // Pops this screen, animated.
  void backAction();

  size_t numberOfRows(platform::ui::TableView& table, size_t section) override;
  // Stops the process when the layout's "ChannelRequestCell" is not a ChannelRequestCell.
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath indexPath) override;
};

}  // namespace wrenfold
