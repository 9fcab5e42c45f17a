/*
 * Represents one package panel. Its button and a tap anywhere on its surface both reach
 * selectionButtonAction, which forwards to onSelect. setChosen keeps the button's selected state
 * and its icon in step, and isChosen reads that state back.
 */
#include "app/ViewControllers/Sticker/CustomStickersPackageView.h"

#include "platform/runtime/BindWeak.h"
#include "platform/ui/Image.h"
#include "platform/ui/OutletBinder.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace wrenfold {

void CustomStickersPackageView::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("selectionButton", selectionButton);
  binder.action("selectionButtonAction", &CustomStickersPackageView::selectionButtonAction);
  // A tap anywhere on the panel chooses it, as its selection button does.
  addGestureRecognizer(std::make_shared<platform::ui::TapGestureRecognizer>(
      platform::bindWeak(&CustomStickersPackageView::selectionButtonAction, this)));
}

void CustomStickersPackageView::selectionButtonAction() {
  // With onSelect unset, a tap does nothing.
  if (onSelect) onSelect();
}

void CustomStickersPackageView::setChosen(bool chosen) {
  selectionButton->setSelected(chosen);
  // The icon is set together with the selected flag so the two never disagree.
  selectionButton->setImage(platform::ui::Image::systemSymbol(chosen ? "circle.fill" : "circle"));
}

// The chosen state lives only in the button; the panel keeps no flag of its own.
bool CustomStickersPackageView::isChosen() const { return selectionButton->isSelected(); }

}  // namespace wrenfold
