#pragma once

#include "app/ViewControllers/Sticker/CustomStickersPackageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The choice between a personal and a business package of custom stickers.
class CustomStickersPackageViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "CustomStickersPackageViewController";

  platform::ui::Outlet<CustomStickersPackageView> personalPackageView;
  platform::ui::Outlet<CustomStickersPackageView> businessPackageView;
  platform::ui::Outlet<platform::ui::Button> nextButton;
  platform::ui::Outlet<platform::ui::Button> supportButton;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  virtual void nextButtonAction() {}
  virtual void supportButtonAction() {}
  // Pops this screen, animated.
  void backAction();
};

}  // namespace wrenfold
