#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Finds channels by their terms (pushed on the Home stack). The layout makes it its table's
// data source and delegate; it lists nothing until the search work fills it.
class SearchViewController : public platform::ui::ViewController, public platform::ui::TableViewDataSource, public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kTypeName = "SearchViewController";

  platform::ui::Outlet<platform::ui::TableView> tableView;
  platform::ui::Outlet<platform::ui::TextField> searchField;
  size_t numberOfRows(platform::ui::TableView&, size_t) override { return 0; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath) override;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Pops this screen, animated.
  void backAction();
};

}  // namespace wrenfold
