#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/View.h"

namespace wrenfold {

// One package panel of the custom sticker choice, with its selection button.
class CustomStickersPackageView : public platform::ui::View {
 public:
  platform::ui::Outlet<platform::ui::Button> selectionButton;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  virtual void selectionButtonAction() {}
};

}  // namespace wrenfold
