#pragma once

#include "app/Services/Ads/InterstitialAdDisplayable.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Root screen of the Stickers tab: the table of sticker packs. Interstitials may appear on
// its tab.
class StickerViewController : public platform::ui::ViewController, public InterstitialAdDisplayable {
 public:
  static constexpr const char* kTypeName = "StickerViewController";

  platform::ui::Outlet<platform::ui::TableView> tableView;

  void bindLayout(platform::ui::OutletBinder& binder) override;

};

}  // namespace wrenfold
