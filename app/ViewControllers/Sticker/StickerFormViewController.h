#pragma once

#include <optional>
#include <string>

#include "app/Models/StickerOrder.h"
#include "app/Network/NetworkHandler.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The custom sticker order form. The order button stores the order under `stickerOrder` and,
// once the write has succeeded, pushes the confirmation; a failed write shows an "Error"
// alert and keeps what was typed. Main thread only.
class StickerFormViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "StickerFormViewController";

  platform::ui::Outlet<platform::ui::Label> titleLabel;
  platform::ui::Outlet<platform::ui::TextField> stickerNameField;
  platform::ui::Outlet<platform::ui::TextField> telegramUsernameField;
  platform::ui::Outlet<platform::ui::TextView> descriptionField;
  platform::ui::Outlet<platform::ui::Switch> photoUploadControl;
  platform::ui::Outlet<platform::ui::Button> orderButton;

  // Set by the opener before the view loads.
  CustomStickerPackage package = CustomStickerPackage::personal;
  // The gateway whose database root orders are written to; the shared one unless replaced.
  // Not owned.
  NetworkHandler* network = &NetworkHandler::shared();


  void bindLayout(platform::ui::OutletBinder& binder) override;

  // A sticker name or Telegram user name that is empty or only blanks gets an alert naming
  // it and nothing is written. Otherwise the order button is disabled while the order (with
  // the texts as typed, the device identity, the time and status "pending") is written; the
  // answer re-enables it and pushes the confirmation (on success, animated) or shows the
  // "Error" alert. An answer that arrives after the screen has gone is dropped.
  void orderButtonAction();
  // Pops this screen, animated.
  void backAction();

  // The alert message for a form that cannot be sent, or none when it can.
  static std::optional<std::string> missingFieldMessage(const std::string& stickerName,
                                                        const std::string& telegramUsername);

 private:
  void orderStored(bool stored, const std::string& stickerName, const std::string& telegramUsername);
  void showAlert(const std::string& title, const std::string& message);
};

}  // namespace wrenfold
