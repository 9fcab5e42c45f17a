/*
 * Shows the order confirmation. The two placeholders in the label's laid-out text are filled with
 * the names the form passed in, and OK returns to the stack's root.
 */
#include "app/ViewControllers/Sticker/StickerConfirmationViewController.h"

#include <string_view>

#include "platform/ui/NavigationController.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {
namespace {

std::string replacingAll(const std::string& text, std::string_view target, const std::string& replacement) {
  std::string out;
  size_t from = 0;
  // Each search starts after the previous match, so inserted text is never searched again. For
  // example, "a<x>b<x>" with "<x>" replaced by "1" copies "a", "1", "b", "1".
  for (size_t at = text.find(target); at != std::string::npos; at = text.find(target, from)) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + target.size();
  }
  // Copies whatever follows the last match, or the whole text when there was no match.
  out.append(text, from);
  return out;
}

}  // namespace

void StickerConfirmationViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("infoLabel", infoLabel);
  binder.action("okButtonAction", &StickerConfirmationViewController::okButtonAction);
}

std::string StickerConfirmationViewController::confirmationText(const std::string& text, const std::string& stickerName,
                                                                const std::string& telegramUsername) {
  return replacingAll(replacingAll(text, kStickerNamePlaceholder, stickerName), kTelegramUsernamePlaceholder,
                      telegramUsername);
}

void StickerConfirmationViewController::viewDidLoad() {
  // The label's laid-out text serves as the template and is replaced once, at load; absent names
  // become empty.
  infoLabel->setText(confirmationText(infoLabel->text(), stickerName.value_or(""), telegramUsername.value_or("")));
}

void StickerConfirmationViewController::okButtonAction() {
  // Outside a navigation stack OK does nothing.
  if (auto navigation = navigationController()) navigation->popToRootViewController(true);
}

}  // namespace wrenfold
