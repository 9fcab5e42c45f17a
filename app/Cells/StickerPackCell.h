#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableViewCell.h"

namespace wrenfold {

// A pack row of the sticker list (layout prototype "StickerPackCell").
class StickerPackCell : public platform::ui::TableViewCell {
 public:
  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::Label> numberOfStickersLabel;
  platform::ui::Outlet<platform::ui::ImageView> downloadIcon;
  platform::ui::OutletCollection<platform::ui::ImageView> stickerIconImageView;

  void bindLayout(platform::ui::OutletBinder& binder) override;

};

}  // namespace wrenfold
