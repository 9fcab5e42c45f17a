#pragma once

#include <optional>

#include "app/Models/StickerOrder.h"
#include "app/ViewControllers/Sticker/CustomStickersPackageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The choice between a personal and a business package of custom stickers, first of the three
// order screens (reached from the Stickers tab). Main thread only.
class CustomStickersPackageViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "CustomStickersPackageViewController";

  platform::ui::Outlet<CustomStickersPackageView> personalPackageView;
  platform::ui::Outlet<CustomStickersPackageView> businessPackageView;
  platform::ui::Outlet<platform::ui::Button> nextButton;
  platform::ui::Outlet<platform::ui::Button> supportButton;

  // The package the user chose; none until they tap one.
  std::optional<CustomStickerPackage> chosenPackage;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Wires the two panels: choosing one marks it and unmarks the other.
  void viewDidLoad() override;

  void choose(CustomStickerPackage package);
  // With a package chosen, pushes the order form for it, animated; without one, an alert
  // asks for a choice.
  void nextButtonAction();
  // Writes to the maker through the first mail route that can be opened (as the More menu's
  // Contact does); nothing when none can.
  void supportButtonAction();
  // Pops this screen, animated.
  void backAction();
};

}  // namespace wrenfold
