#pragma once

#include <memory>

#include "app/Services/Ads/GoogleAdsDisplayManager.h"
#include "app/Services/Ads/InterstitialAdDisplayable.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

namespace wrenfold {

// The application's root once start-up has finished: four tabs (Home, Video, Stickers,
// More), each a navigation stack with a hidden bar, made on first access and kept for the
// tab bar's life. It is its own tab-selection delegate and runs the interstitial policy on
// every tab tap; it is also the screen interstitials are presented over. Main thread only.
class TabBarViewController : public platform::ui::TabBarController,
                             public platform::ui::TabBarControllerDelegate,
                             public InterstitialAdDisplayable {
 public:
  // Titles and icons of the tabs, in order.
  static constexpr const char* kHomeTitle = "Home";
  static constexpr const char* kVideoTitle = "Video";
  static constexpr const char* kStickersTitle = "Stickers";
  static constexpr const char* kMoreTitle = "More";

  std::shared_ptr<platform::ui::NavigationController> homeVC();
  std::shared_ptr<platform::ui::NavigationController> videoVC();
  std::shared_ptr<platform::ui::NavigationController> stickerVC();
  std::shared_ptr<platform::ui::NavigationController> moreVC();

  GoogleAdsDisplayManager adsDisplayManager;

  void viewDidLoad() override;
  // Runs updateAdEligibility and always allows the selection.
  bool shouldSelect(platform::ui::TabBarController& tabs, platform::ui::ViewController& selected) override;
  // Runs presentAdIfEligible.
  void didSelect(platform::ui::TabBarController& tabs, platform::ui::ViewController& selected) override;

 private:
  static std::shared_ptr<platform::ui::NavigationController> makeTab(std::shared_ptr<platform::ui::ViewController> root,
                                                                     const char* title, platform::ui::Image icon);

  std::shared_ptr<platform::ui::NavigationController> home_, video_, sticker_, more_;
};

}  // namespace wrenfold
