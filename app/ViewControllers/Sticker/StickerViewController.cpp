/*
 * Serves the Stickers tab's table from a copy of the sticker manager's pack list taken at
 * construction. The row count is that copy's size, each row is a dequeued StickerPackCell
 * configured with its pack, and every row is kRowHeight tall. A selected row presents that pack's
 * display screen modally, and the custom stickers button pushes the package choice onto the
 * navigation stack.
 */
#include "app/ViewControllers/Sticker/StickerViewController.h"

#include "app/Network/StickerManager.h"
#include "app/App/ScreenFactory.h"
#include "app/Cells/StickerPackCell.h"
#include "app/ViewControllers/Sticker/CustomStickersPackageViewController.h"
#include "app/ViewControllers/Sticker/StickerDisplayViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

namespace ui = platform::ui;

StickerViewController::StickerViewController() : packs(StickerManager::shared().packages) {}

void StickerViewController::bindLayout(ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.outlet("customStickersButton", customStickersButton);
  binder.action("customStickersButtonAction", &StickerViewController::customStickersButtonAction);
}

void StickerViewController::viewDidLoad() {
  setTitle("Stickers");
  tableView->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView->setDelegate(weakAs<ui::TableViewDelegate>());
}

size_t StickerViewController::numberOfRows(ui::TableView&, size_t) { return packs.size(); }

std::shared_ptr<ui::TableViewCell> StickerViewController::cellForRow(ui::TableView& table, ui::IndexPath indexPath) {
  auto cell = table.dequeueReusableCell<StickerPackCell>("StickerPackCell", indexPath);
  // at() throws rather than reading past the copy if the table asks for a row it was not given.
  cell->configure(packs.at(indexPath.row));
  return cell;
}

std::optional<double> StickerViewController::heightForRow(ui::TableView&, ui::IndexPath) { return kRowHeight; }

void StickerViewController::didSelectRow(ui::TableView& table, ui::IndexPath indexPath) {
  table.deselectRow(indexPath, true);
  // A row beyond the copy is ignored after the deselection, so a stale index neither presents a
  // screen nor indexes out of range.
  if (indexPath.row >= packs.size()) return;
  auto display = instantiateScreen<StickerDisplayViewController>(kStickerLayout);
  display->stickerPack = packs[indexPath.row];
  present(display, true);
}

void StickerViewController::customStickersButtonAction() {
  auto navigation = navigationController();
  // Without an enclosing navigation controller the tap does nothing.
  if (!navigation) return;
  navigation->pushViewController(instantiateScreen<CustomStickersPackageViewController>(kStickerLayout), true);
}

}  // namespace wrenfold
