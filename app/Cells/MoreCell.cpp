/*
 * Binds the More row's icon and title outlets, rounds the icon once after the layout has loaded,
 * and fills both from a MoreItem through moreItemTitle and moreItemIcon.
 */
#include "app/Cells/MoreCell.h"

#include <string>

#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void MoreCell::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("iconImageView", iconImageView);
  binder.outlet("titleLabel", titleLabel);
}

void MoreCell::awakeFromLayout() {
  iconImageView->setCornerRadius(15);
  iconImageView->setClipsToBounds(true);
}

void MoreCell::configure(MoreItem item) {
  titleLabel->setText(std::string(moreItemTitle(item)));
  iconImageView->setImage(moreItemIcon(item));
}

}  // namespace wrenfold
