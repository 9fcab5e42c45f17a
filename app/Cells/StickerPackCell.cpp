#include "app/Cells/StickerPackCell.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void StickerPackCell::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("numberOfStickersLabel", numberOfStickersLabel);
  binder.outlet("downloadIcon", downloadIcon);
  binder.outletCollection("stickerIconImageView", stickerIconImageView);
}

}  // namespace wrenfold
