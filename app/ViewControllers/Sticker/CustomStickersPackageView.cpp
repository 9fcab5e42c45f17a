#include "app/ViewControllers/Sticker/CustomStickersPackageView.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void CustomStickersPackageView::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("selectionButton", selectionButton);
  binder.action("selectionButtonAction", &CustomStickersPackageView::selectionButtonAction);
}

}  // namespace wrenfold
