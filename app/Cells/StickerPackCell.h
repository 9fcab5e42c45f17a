#pragma once

#include <cstddef>
#include <string>

#include "app/Models/StickerPack.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableViewCell.h"

namespace wrenfold {

// A pack row of the sticker list (layout prototype "StickerPackCell"). Main thread only.
class StickerPackCell : public platform::ui::TableViewCell {
 public:
  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::Label> numberOfStickersLabel;
  platform::ui::Outlet<platform::ui::ImageView> downloadIcon;  // fixed by the layout
  platform::ui::OutletCollection<platform::ui::ImageView> stickerIconImageView;

  void bindLayout(platform::ui::OutletBinder& binder) override;

  // Shows the pack's title, its sticker count and, in the preview views from the left, the
  // packaged image named after each sticker's uuid. Nothing is read from the network. A
  // preview view without a sticker, or whose sticker has no packaged image, is left empty.
  void configure(const StickerPack& pack);

  // "12 Stickers"; the same word for one sticker ("1 Stickers").
  static std::string numberOfStickersText(size_t count);
};

}  // namespace wrenfold
