/*
 * Runs the order form. orderButtonAction checks the two required fields, builds a StickerOrder
 * from the fields, the device id and the current time, disables the button and submits the order.
 * The completion comes back into orderStored, which re-enables the button and then either alerts
 * or pushes the confirmation with the typed names. showAlert serves both error paths.
 */
#include "app/ViewControllers/Sticker/StickerFormViewController.h"

#include <algorithm>

#include "app/Network/NetworkHandler.h"
#include "app/Network/StickerOrders.h"
#include "app/Network/Utility.h"
#include "app/App/Navigation.h"
#include "app/App/ScreenFactory.h"
#include "app/ViewControllers/Sticker/StickerConfirmationViewController.h"
#include "platform/runtime/BindWeak.h"
#include "platform/runtime/MainQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

namespace ui = platform::ui;

namespace {

bool isBlank(const std::string& text) {
  // Blank means only spaces and the controls tab through carriage return. An empty text is blank
  // too, since all_of holds on an empty range. Bytes are read unsigned, so non-ASCII bytes never
  // count as blank.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

void StickerFormViewController::bindLayout(ui::OutletBinder& binder) {
  binder.outlet("titleLabel", titleLabel);
  binder.outlet("stickerNameField", stickerNameField);
  binder.outlet("telegramUsernameField", telegramUsernameField);
  binder.outlet("descriptionField", descriptionField);
  binder.outlet("photoUploadControl", photoUploadControl);
  binder.outlet("orderButton", orderButton);
  binder.action("orderButtonAction", &StickerFormViewController::orderButtonAction);
  binder.action("backAction", &StickerFormViewController::backAction);
}

std::optional<std::string> StickerFormViewController::missingFieldMessage(const std::string& stickerName,
                                                                          const std::string& telegramUsername) {
  // The sticker name is checked first, so with both fields blank only its message shows.
  if (isBlank(stickerName)) return "Please enter a name for your stickers.";
  if (isBlank(telegramUsername)) return "Please enter your Telegram username, so that we can reach you.";
  return std::nullopt;
}

void StickerFormViewController::orderButtonAction() {
  // The names are copied here so the confirmation gets exactly the submitted values, even if the
  // fields change while the order is out.
  const std::string stickerName = stickerNameField->text();
  const std::string telegramUsername = telegramUsernameField->text();
  if (auto message = missingFieldMessage(stickerName, telegramUsername)) {
    showAlert("Error", *message);
    return;
  }
  StickerOrder order;
  order.package = package;
  order.stickerName = stickerName;
  order.telegramUsername = telegramUsername;
  // The description is optional and is sent as typed, even when empty.
  order.description = descriptionField->text();
  order.photoUpload = photoUploadControl->isOn();
  order.device = Utility::shared().deviceId;
  order.timestamp = platform::MainQueue::shared().now();
  // Stays disabled until orderStored runs, so further taps cannot submit another order while this
  // one is out.
  orderButton->setEnabled(false);
  // The completion goes through bindWeak to this screen, with both names captured by value, and
  // passes the stored flag on to orderStored.
  submitStickerOrder(network->ref(), order,

                     platform::bindWeak([stickerName, telegramUsername](StickerFormViewController& screen,
                                                                       bool stored) {
                       screen.orderStored(stored, stickerName, telegramUsername);
                     }, this));
}

void StickerFormViewController::orderStored(bool stored, const std::string& stickerName,
                                            const std::string& telegramUsername) {
  // Re-enabled on both outcomes, so a failed order can be sent again.
  orderButton->setEnabled(true);
  if (!stored) {
    showAlert("Error", "Your order could not be sent. Please try again.");
    return;
  }
  auto navigation = navigationController();
  // Outside a navigation stack a stored order shows no confirmation.
  if (!navigation) return;
  auto confirmation = instantiateScreen<StickerConfirmationViewController>(kStickerLayout);
  confirmation->stickerName = stickerName;
  confirmation->telegramUsername = telegramUsername;
  navigation->pushViewController(confirmation, true);
}

// A single "Ok" action that only closes the alert.
void StickerFormViewController::showAlert(const std::string& title, const std::string& message) {
  auto alert = std::make_shared<ui::AlertController>(title, message, ui::AlertStyle::Alert);
  alert->addAction({"Ok", ui::AlertActionStyle::Default, {}});
  present(alert, true);
}

// Delegates to the app's navigation helper, as the package screen's back action does.
void StickerFormViewController::backAction() { popScreen(*this); }

}  // namespace wrenfold
