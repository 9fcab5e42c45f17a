#include "app/Cells/StickerDisplayCell.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void StickerDisplayCell::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("imageView", imageView);
}

}  // namespace wrenfold
