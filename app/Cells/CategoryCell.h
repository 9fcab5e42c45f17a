#pragma once

#include <cstddef>

#include "app/Models/Category.h"
#include "app/Services/ImageLoading.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableViewCell.h"

namespace wrenfold {

// A category row of the Home list (layout prototype "CategoryCell"). Main thread only.
class CategoryCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "CategoryCell";
  static constexpr const char* kPlaceholderSymbol = "circle.fill";

  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::Label> countLabel;
  platform::ui::Outlet<platform::ui::ImageView> iconImageView;

  void bindLayout(platform::ui::OutletBinder& binder) override;

  // Shows the category's title, `count` in decimal digits, and the icon at the category's
  // address through the image loading step over `fetch`, with the "circle.fill" symbol at
  // once and for good when the address is not valid or the image cannot be loaded.
  void configure(const Category& category, size_t count, const ImageFetch& fetch = sharedImageFetch());
};

}  // namespace wrenfold
