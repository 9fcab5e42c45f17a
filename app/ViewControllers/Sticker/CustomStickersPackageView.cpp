#include "app/ViewControllers/Sticker/CustomStickersPackageView.h"

#include "platform/ui/Image.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void CustomStickersPackageView::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("selectionButton", selectionButton);
  binder.action("selectionButtonAction", &CustomStickersPackageView::selectionButtonAction);
}

void CustomStickersPackageView::selectionButtonAction() {
  if (onSelect) onSelect();
}

void CustomStickersPackageView::setChosen(bool chosen) {
  selectionButton->setSelected(chosen);
  selectionButton->setImage(platform::ui::Image::systemSymbol(chosen ? "circle.fill" : "circle"));
}

bool CustomStickersPackageView::isChosen() const { return selectionButton->isSelected(); }

}  // namespace wrenfold
