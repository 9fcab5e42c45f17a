#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Picks the category of a proposed channel (pushed on the Home stack).
class CategorySelectionViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "CategorySelectionViewController";

  platform::ui::Outlet<platform::ui::TableView> tableView;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Pops this screen, animated.
  void backAction();
};

}  // namespace wrenfold
