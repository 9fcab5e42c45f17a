#pragma once

#include "app/Services/Ads/InterstitialAdDisplayable.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Root screen of the Video tab: pick a video, play it or share it. Interstitials may appear
// on its tab.
class VideoChooseViewController : public platform::ui::ViewController, public InterstitialAdDisplayable {
 public:
  static constexpr const char* kTypeName = "VideoChooseViewController";

  platform::ui::Outlet<platform::ui::Button> selectButton;
  platform::ui::Outlet<platform::ui::ImageView> imageView;
  platform::ui::Outlet<platform::ui::Button> videoIconButton;
  platform::ui::Outlet<platform::ui::Button> shareButton;
  platform::ui::Outlet<platform::ui::Button> cancelButton;
  platform::ui::Outlet<platform::ui::ActivityIndicatorView> loadingIndicator;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  virtual void selectVideoAction() {}
  virtual void playButtonAction() {}
  virtual void shareButtonAction() {}
  virtual void cancelButtonAction() {}
};

}  // namespace wrenfold
