/*
 * Binds the Home category row's outlets and fills them from a Category and its channel count,
 * loading the icon with a placeholder symbol.
 */
#include "app/Cells/CategoryCell.h"

#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void CategoryCell::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("countLabel", countLabel);
  binder.outlet("iconImageView", iconImageView);
}

void CategoryCell::configure(const Category& category, size_t count, const ImageFetch& fetch) {
  // The count is shown as plain decimal digits, so 12 gives "12".
  countLabel->setText(std::to_string(count));
  titleLabel->setText(category.title);
  loadImage(category.icon, platform::ui::Image::systemSymbol(kPlaceholderSymbol), iconImageView.get(), fetch);
}

}  // namespace wrenfold
