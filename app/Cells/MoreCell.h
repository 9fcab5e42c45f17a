#pragma once

#include "app/ViewControllers/More/MoreItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableViewCell.h"

namespace wrenfold {

// A row of the More list (layout prototype "MoreCell"). Main thread only.
class MoreCell : public platform::ui::TableViewCell {
 public:
  platform::ui::Outlet<platform::ui::ImageView> iconImageView;
  platform::ui::Outlet<platform::ui::Label> titleLabel;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Clips the icon to a corner radius of 15 points.
  void awakeFromLayout() override;
  // Shows the entry's title and icon.
  void configure(MoreItem item);
};

}  // namespace wrenfold
