#include "app/Cells/CategoryCell.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void CategoryCell::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("countLabel", countLabel);
  binder.outlet("iconImageView", iconImageView);
}

}  // namespace wrenfold
