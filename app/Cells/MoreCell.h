#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableViewCell.h"

namespace wrenfold {

// A row of the More list (layout prototype "MoreCell").
class MoreCell : public platform::ui::TableViewCell {
 public:
  platform::ui::Outlet<platform::ui::ImageView> iconImageView;
  platform::ui::Outlet<platform::ui::Label> titleLabel;

  void bindLayout(platform::ui::OutletBinder& binder) override;

};

}  // namespace wrenfold
