/*
 * Shows one sticker pack. viewDidLoad sets the title and becomes the grid's source and delegate.
 * The grid draws one cell per sticker, each sized by itemSide, and the add button builds and opens
 * the Telegram add link for the pack's username. Without a pack the title is empty and the grid
 * has no items.
 */
#include "app/ViewControllers/Sticker/StickerDisplayViewController.h"

#include <algorithm>

#include "app/Cells/StickerDisplayCell.h"
#include "platform/ui/Application.h"
#include "platform/ui/OutletBinder.h"
#include "platform/web/Url.h"

namespace wrenfold {

namespace ui = platform::ui;

void StickerDisplayViewController::bindLayout(ui::OutletBinder& binder) {
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("collectionView", collectionView);
  binder.outlet("addButton", addButton);
  binder.outlet("closeButton", closeButton);
  binder.action("addButtonAction", &StickerDisplayViewController::addButtonAction);
  binder.action("closeButtonAction", &StickerDisplayViewController::closeButtonAction);
}

void StickerDisplayViewController::viewDidLoad() {
  titleLabel->setText(stickerPack ? stickerPack->title : std::string());
  addButton->setCornerRadius(20);
  addButton->setClipsToBounds(true);
  addButton->setTitle("Add Sticker", ui::ControlState::Normal);
  collectionView->setDataSource(weakAs<ui::CollectionViewDataSource>());
  collectionView->setDelegate(weakAs<ui::CollectionViewDelegate>());
}

size_t StickerDisplayViewController::numberOfItems(ui::CollectionView&, size_t) {
  // Zero items without a pack, so cellForItem is never asked for a cell then.
  return stickerPack ? stickerPack->stickers.size() : 0;
}

std::shared_ptr<ui::CollectionViewCell> StickerDisplayViewController::cellForItem(ui::CollectionView& collection,
                                                                                 ui::IndexPath indexPath) {
  auto cell = collection.dequeueReusableCell<StickerDisplayCell>("StickerDisplayCell", indexPath);
  // Dereferences the pack unchecked, relying on numberOfItems having reported no items when there
  // is none.
  cell->configure(stickerPack->stickers.at(indexPath.item()), imageFetch);
  return cell;
}

std::optional<ui::Size> StickerDisplayViewController::sizeForItem(ui::CollectionView& collection,
                                                                  const ui::CollectionViewFlowLayout&, ui::IndexPath) {
  // Uses the collection's own frame width, so every item gets the same square.
  const double side = itemSide(collection.frame().width);
  return ui::Size{side, side};
}

// For width 320, (320 - 20) / 3 gives 100; a width under 20 gives 0 rather than a negative side.
double StickerDisplayViewController::itemSide(double width) { return std::max(0.0, (width - 20) / 3); }

std::string StickerDisplayViewController::addStickersAddress(const std::string& username) {
  // Only the username is encoded; the fixed prefix is kept as written.
  return kAddStickersLink + platform::web::percentEncode(username);
}

void StickerDisplayViewController::addButtonAction() {
  if (!stickerPack) return;
  const std::string address = addStickersAddress(stickerPack->username);
  // An address that does not parse, or that no application can open, does nothing.
  if (!platform::web::Url::parse(address)) return;
  auto& application = ui::Application::shared();
  if (application.canOpen(address)) application.open(address);
}

void StickerDisplayViewController::closeButtonAction() { dismiss(true); }

}  // namespace wrenfold
