#include "app/ViewControllers/Sticker/StickerDisplayViewController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void StickerDisplayViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("collectionView", collectionView);
  binder.outlet("addButton", addButton);
  binder.action("addButtonAction", &StickerDisplayViewController::addButtonAction);
}

}  // namespace wrenfold
