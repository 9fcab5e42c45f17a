#include "app/Cells/MoreCell.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void MoreCell::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("iconImageView", iconImageView);
  binder.outlet("titleLabel", titleLabel);
}

}  // namespace wrenfold
