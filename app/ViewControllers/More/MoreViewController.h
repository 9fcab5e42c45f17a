#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Root screen of the More tab: share, rate, the other application, contact.
class MoreViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "MoreViewController";

  platform::ui::Outlet<platform::ui::TableView> tableView;

  void bindLayout(platform::ui::OutletBinder& binder) override;

};

}  // namespace wrenfold
