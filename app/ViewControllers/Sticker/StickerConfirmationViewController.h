#pragma once

#include <optional>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The confirmation of a custom sticker order; its opener sets the two names first.
class StickerConfirmationViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "StickerConfirmationViewController";

  platform::ui::Outlet<platform::ui::Label> infoLabel;
  std::optional<std::string> stickerName;
  std::optional<std::string> telegramUsername;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  virtual void okButtonAction() {}
};

}  // namespace wrenfold
