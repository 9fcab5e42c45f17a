#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableViewCell.h"

namespace wrenfold {

// A category row of the Home list (layout prototype "CategoryCell").
class CategoryCell : public platform::ui::TableViewCell {
 public:
  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::Label> countLabel;
  platform::ui::Outlet<platform::ui::ImageView> iconImageView;

  void bindLayout(platform::ui::OutletBinder& binder) override;

};

}  // namespace wrenfold
