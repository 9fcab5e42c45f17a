#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The channel requests sent from this device with their status (pushed on the Home stack).
class ChannelRequestStatusViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "ChannelRequestStatusViewController";

  platform::ui::Outlet<platform::ui::TableView> tableView;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Pops this screen, animated.
  void backAction();
};

}  // namespace wrenfold
