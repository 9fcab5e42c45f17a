#pragma once

#include <optional>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The confirmation of a stored custom sticker order. Main thread only.
class StickerConfirmationViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "StickerConfirmationViewController";
  static constexpr const char* kStickerNamePlaceholder = "<sticker_name>";
  static constexpr const char* kTelegramUsernamePlaceholder = "<telegram_username>";

  platform::ui::Outlet<platform::ui::Label> infoLabel;
  // Set by the opener before the view loads, as the user typed them; unset reads as empty.
  std::optional<std::string> stickerName;
  std::optional<std::string> telegramUsername;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Puts the two names into infoLabel's text (confirmationText).
  void viewDidLoad() override;
  // Returns to the first screen of the stack, animated.
  void okButtonAction();

  // `text` with every "<sticker_name>" replaced by `stickerName`, then, in that result, every
  // "<telegram_username>" by `telegramUsername`; literal and case-sensitive. A sticker name
  // holding "<telegram_username>" is therefore replaced too.
  static std::string confirmationText(const std::string& text, const std::string& stickerName,
                                      const std::string& telegramUsername);
};

}  // namespace wrenfold
