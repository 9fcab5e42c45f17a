/*
 * Shows the categories copied from viewModel in a single-section table, with this screen as both
 * data source and delegate. viewDidAppear marks the row whose id matches selectedCategory. A tap
 * stores the category, reports it through selectionAction and pops the screen.
 */
#include "app/ViewControllers/Channel/CategorySelectionViewController.h"

#include "app/App/Navigation.h"
#include "platform/runtime/Fatal.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

namespace ui = platform::ui;

void CategorySelectionViewController::bindLayout(ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.action("backAction", &CategorySelectionViewController::backAction);
}

void CategorySelectionViewController::viewDidLoad() {
  tableView->registerClass<ui::TableViewCell>(kCellIdentifier);
  tableView->setTableFooterView(std::make_shared<ui::View>());
  tableView->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView->setDelegate(weakAs<ui::TableViewDelegate>());
  // Copied once here, so later changes to the model do not show in this screen.
  categories = viewModel->categories;

  tableView->reloadData();
}

void CategorySelectionViewController::viewDidAppear(bool /*animated*/) {
  if (!selectedCategory) return;
  std::optional<ui::IndexPath> match;
  for (size_t row = 0; row < categories.size(); ++row) {
    if (categories[row].id == selectedCategory->id) {
      // Only section 0 is used, and the first category with a matching id wins.
      match = ui::IndexPath{0, row};
      break;
    }
  }
  tableView->selectRow(match, true, ui::ScrollPosition::Top);
}

void CategorySelectionViewController::backAction() { popScreen(*this); }

size_t CategorySelectionViewController::numberOfRows(ui::TableView&, size_t) { return categories.size(); }

std::shared_ptr<ui::TableViewCell> CategorySelectionViewController::cellForRow(ui::TableView& table,
                                                                               ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCell(kCellIdentifier, indexPath);
  // at() throws for a row past the end rather than reading out of range.
  cell->textLabel()->setText(categories.at(indexPath.row).title);
  return cell;
}

void CategorySelectionViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
  // A row past the end is ignored.
  if (indexPath.row >= categories.size()) return;
  selectedCategory = categories[indexPath.row];
  table.deselectRow(indexPath, true);
  // The callback runs before the pop and is skipped when the opener set none.
  if (selectionAction) selectionAction(selectedCategory);
  popScreen(*this);
}

}  // namespace wrenfold
