#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The custom sticker order form.
class StickerFormViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "StickerFormViewController";

  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::TextField> stickerNameField;
  platform::ui::Outlet<platform::ui::TextField> telegramUsernameField;
  platform::ui::Outlet<platform::ui::TextView> descriptionField;
  platform::ui::Outlet<platform::ui::Switch> photoUploadControl;
  platform::ui::Outlet<platform::ui::Button> orderButton;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  virtual void orderButtonAction() {}
  // Pops this screen, animated.
  void backAction();
};

}  // namespace wrenfold
