/*
 * Drives the package choice. The two panels' onSelect callbacks call choose, which records the
 * package and marks exactly one panel. The next button either alerts that nothing is chosen or
 * pushes the sticker form carrying the choice. The support button and the back action leave the
 * flow through a mail route or a pop.
 */
#include "app/ViewControllers/Sticker/CustomStickersPackageViewController.h"

#include "app/App/Navigation.h"
#include "app/App/ScreenFactory.h"
#include "app/ViewControllers/More/ContactRoutes.h"
#include "app/ViewControllers/More/MoreAddresses.h"
#include "app/ViewControllers/Sticker/StickerFormViewController.h"
#include "platform/runtime/BindWeak.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

namespace ui = platform::ui;

void CustomStickersPackageViewController::bindLayout(ui::OutletBinder& binder) {
  binder.outlet("personalPackageView", personalPackageView);
  binder.outlet("businessPackageView", businessPackageView);
  binder.outlet("nextButton", nextButton);
  binder.outlet("supportButton", supportButton);
  binder.action("nextButtonAction", &CustomStickersPackageViewController::nextButtonAction);
  binder.action("supportButtonAction", &CustomStickersPackageViewController::supportButtonAction);
  binder.action("backAction", &CustomStickersPackageViewController::backAction);
}

void CustomStickersPackageViewController::viewDidLoad() {
  // Each panel's callback passes its own fixed package to choose, so the panel itself never needs
  // to know which one it is.
  personalPackageView->onSelect =
      platform::bindWeak(&CustomStickersPackageViewController::choose, this, CustomStickerPackage::personal);
  businessPackageView->onSelect =
      platform::bindWeak(&CustomStickersPackageViewController::choose, this, CustomStickerPackage::business);
}

void CustomStickersPackageViewController::choose(CustomStickerPackage package) {
  chosenPackage = package;
  // Both panels are set on every call, so choosing one unmarks the other; choosing business sets
  // personal to false and business to true.
  personalPackageView->setChosen(package == CustomStickerPackage::personal);
  businessPackageView->setChosen(package == CustomStickerPackage::business);
}

void CustomStickersPackageViewController::nextButtonAction() {
  if (!chosenPackage) {
    auto alert = std::make_shared<ui::AlertController>("Choose a Package",
                                                       "Pick a personal or a business package to go on.",
                                                       ui::AlertStyle::Alert);
    alert->addAction({"Ok", ui::AlertActionStyle::Default, {}});
    present(alert, true);
    return;
  }
  auto navigation = navigationController();
  // Outside a navigation stack the tap does nothing.
  if (!navigation) return;
  auto form = instantiateScreen<StickerFormViewController>(kStickerLayout);
  // The package is set before the push so the form has it from the start; the optional is known to
  // hold a value here.
  form->package = *chosenPackage;
  navigation->pushViewController(form, true);
}

void CustomStickersPackageViewController::supportButtonAction() {
  // Uses the packaged contact address, not a More screen's possibly replaced addresses.
  openContactRoute(MoreAddresses::packaged().contactEmail);
}

// Delegates to the app's navigation helper rather than popping the stack directly.
void CustomStickersPackageViewController::backAction() { popScreen(*this); }

}  // namespace wrenfold
