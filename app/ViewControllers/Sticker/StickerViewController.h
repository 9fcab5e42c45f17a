#pragma once

#include <vector>

#include "app/Models/StickerPack.h"
#include "app/Services/Ads/InterstitialAdDisplayable.h"
#include "platform/ui/Button.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Root screen of the Stickers tab: the table of sticker packs, one 140-point row per pack, and
// the way into the custom sticker order. Interstitials may appear on its tab. Main thread
// only.
class StickerViewController : public platform::ui::ViewController,
                              public InterstitialAdDisplayable,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kTypeName = "StickerViewController";
  static constexpr double kRowHeight = 140;

  // Takes its copy of StickerManager::shared().packages: packs that load later are seen only
  // by a list created later.
  StickerViewController();

  platform::ui::Outlet<platform::ui::TableView> tableView;
  platform::ui::Outlet<platform::ui::Button> customStickersButton;
  std::vector<StickerPack> packs;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Sets the title "Stickers" and serves the table.
  void viewDidLoad() override;

  size_t numberOfRows(platform::ui::TableView&, size_t section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath indexPath) override;
  std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
  // Deselects the row, animated, and presents the pack's StickerDisplayViewController
  // modally, animated.
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

  // Pushes the custom sticker package choice, animated.
  void customStickersButtonAction();
};

}  // namespace wrenfold
