#pragma once

#include "app/Models/StickerPack.h"
#include "app/Services/ImageLoading.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Outlet.h"

namespace wrenfold {

// One sticker of the pack grid (layout prototype "StickerDisplayCell"). Main thread only.
class StickerDisplayCell : public platform::ui::CollectionViewCell {
 public:
  platform::ui::Outlet<platform::ui::ImageView> imageView;

  void bindLayout(platform::ui::OutletBinder& binder) override;

  // Shows the "smiley.fill" symbol at once and the sticker's image from its `url` when it
  // arrives through `fetch` (the image loading step: an address that does not parse, or an
  // image that fails to load, keeps the symbol; a reused cell never shows a late image).
  void configure(const Sticker& sticker, const ImageFetch& fetch = sharedImageFetch());
};

}  // namespace wrenfold
