/*
 * Fills a sticker pack row with the title, the count text, and as many preview views as the layout
 * provides, each showing the packaged image named after a sticker's uuid.
 */
#include "app/Cells/StickerPackCell.h"

#include "platform/ui/Image.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void StickerPackCell::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("numberOfStickersLabel", numberOfStickersLabel);
  binder.outlet("downloadIcon", downloadIcon);
  binder.outletCollection("stickerIconImageView", stickerIconImageView);
}

std::string StickerPackCell::numberOfStickersText(size_t count) { return std::to_string(count) + " Stickers"; }

void StickerPackCell::configure(const StickerPack& pack) {
  titleLabel->setText(pack.title);
  numberOfStickersLabel->setText(numberOfStickersText(pack.stickers.size()));
  // Preview views beyond the pack's sticker count get an empty image, which clears what a reused
  // cell showed before. For example, with 5 previews and 3 stickers, views 3 and 4 are cleared.
  const auto previews = stickerIconImageView.objects();
  for (size_t i = 0; i < previews.size(); ++i) {
    previews[i]->setImage(i < pack.stickers.size() ? platform::ui::Image::asset(pack.stickers[i].uuid)
                                                   : platform::ui::Image());
  }
}

}  // namespace wrenfold
