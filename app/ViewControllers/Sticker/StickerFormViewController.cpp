#include "app/ViewControllers/Sticker/StickerFormViewController.h"
#include "platform/ui/OutletBinder.h"
#include "app/App/Navigation.h"

namespace wrenfold {

void StickerFormViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("stickerNameField", stickerNameField);
  binder.outlet("telegramUsernameField", telegramUsernameField);
  binder.outlet("descriptionField", descriptionField);
  binder.outlet("photoUploadControl", photoUploadControl);
  binder.outlet("orderButton", orderButton);
  binder.action("orderButtonAction", &StickerFormViewController::orderButtonAction);
  binder.action("backAction", &StickerFormViewController::backAction);
}

void StickerFormViewController::backAction() { popScreen(*this); }

}  // namespace wrenfold
