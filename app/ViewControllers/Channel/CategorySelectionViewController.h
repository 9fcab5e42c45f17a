#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/Models/AppViewModel.h"
#include "app/Models/Category.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Picks the category of a proposed channel (pushed on the Home stack by the Add channel
// screen). Lists the directory model's categories in the model's order, one plain cell
// "CategorySelectionCell" per category showing its title; a tap reports the category through
// selectionAction and pops the screen. Main thread only.
class CategorySelectionViewController : public platform::ui::ViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kTypeName = "CategorySelectionViewController";
  static constexpr const char* kCellIdentifier = "CategorySelectionCell";

  platform::ui::Outlet<platform::ui::TableView> tableView;

  // The rows, copied from the model once, when the screen loads.
  std::vector<Category> categories;
  // Set by the opener: the category to pre-select (matched by id). Set to the tapped one.
  std::optional<Category> selectedCategory;
  // Set by the opener: receives the tapped category, before the screen pops. It is kept as
  // long as the screen, so it should hold its own target weakly.
  std::function<void(std::optional<Category>)> selectionAction;
  // Where the categories come from; the shared directory unless replaced. Not owned.
  const AppViewModel* viewModel = &AppViewModel::shared();


  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Registers the cell, hides the separators below the last row and copies the categories.
  void viewDidLoad() override;
  // Selects the pre-selected category's row, animated, scrolled to the top; with no match no
  // row is selected.
  void viewDidAppear(bool animated) override;
  // Pops this screen, animated, without calling selectionAction.
  void backAction();

  size_t numberOfRows(platform::ui::TableView& table, size_t section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath indexPath) override;
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
};

}  // namespace wrenfold
