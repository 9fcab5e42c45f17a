#pragma once

#include <functional>

#include "platform/services/ads/AdServiceConfig.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace platform::services {

// A house ad shown full screen: its image (a tap opens its link in another application
// through ui::Application) and a close control. Used for interstitials and for a banner's
// landing page. `onClose` runs when the user taps the close control; whoever presented the
// page dismisses it there.
class AdPageViewController : public ui::ViewController {
 public:
  AdPageViewController(HouseAd ad, std::function<void()> onClose);

  const HouseAd& ad() const { return ad_; }
  ui::Outlet<ui::Button> closeButton;
  ui::Outlet<ui::ImageView> adImageView;

  void loadView() override;

 private:
  HouseAd ad_;
  std::function<void()> onClose_;
};

}  // namespace platform::services
