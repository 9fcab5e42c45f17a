#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Outlet.h"

namespace wrenfold {

// One sticker of the pack grid (layout prototype "StickerDisplayCell").
class StickerDisplayCell : public platform::ui::CollectionViewCell {
 public:
  platform::ui::Outlet<platform::ui::ImageView> imageView;

  void bindLayout(platform::ui::OutletBinder& binder) override;

};

}  // namespace wrenfold
