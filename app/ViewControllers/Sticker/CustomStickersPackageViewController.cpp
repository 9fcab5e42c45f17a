#include "app/ViewControllers/Sticker/CustomStickersPackageViewController.h"
#include "platform/ui/OutletBinder.h"
#include "app/App/Navigation.h"

namespace wrenfold {

void CustomStickersPackageViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("personalPackageView", personalPackageView);
  binder.outlet("businessPackageView", businessPackageView);
  binder.outlet("nextButton", nextButton);
  binder.outlet("supportButton", supportButton);
  binder.action("nextButtonAction", &CustomStickersPackageViewController::nextButtonAction);
  binder.action("supportButtonAction", &CustomStickersPackageViewController::supportButtonAction);
  binder.action("backAction", &CustomStickersPackageViewController::backAction);
}

void CustomStickersPackageViewController::backAction() { popScreen(*this); }

}  // namespace wrenfold
