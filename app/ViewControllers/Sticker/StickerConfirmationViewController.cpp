#include "app/ViewControllers/Sticker/StickerConfirmationViewController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void StickerConfirmationViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("infoLabel", infoLabel);
  binder.action("okButtonAction", &StickerConfirmationViewController::okButtonAction);
}

}  // namespace wrenfold
