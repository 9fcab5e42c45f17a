/*
 * Binds the one image view of a sticker grid cell and starts loading the sticker's image, with the
 * "smiley.fill" symbol shown meanwhile.
 */
#include "app/Cells/StickerDisplayCell.h"

#include "platform/ui/Image.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void StickerDisplayCell::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("imageView", imageView);
}

void StickerDisplayCell::configure(const Sticker& sticker, const ImageFetch& fetch) {
  loadImage(sticker.url, platform::ui::Image::systemSymbol("smiley.fill"), imageView.get(), fetch);
}

}  // namespace wrenfold
