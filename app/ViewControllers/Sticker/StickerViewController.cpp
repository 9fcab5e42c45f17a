#include "app/ViewControllers/Sticker/StickerViewController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void StickerViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
}

}  // namespace wrenfold
