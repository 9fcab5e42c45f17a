#pragma once

#include <memory>

#include "platform/services/ads/BannerAdView.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Root screen of the Home tab: the category list, the search entry, the add button and the
// banner slot at the bottom. The banner is complete here; the list is built on these outlets
// by the Home screen work.
class HomeViewController : public platform::ui::ViewController, public platform::services::BannerViewDelegate {
 public:
  static constexpr const char* kTypeName = "HomeViewController";

  platform::ui::Outlet<platform::ui::TableView> tableView;
  platform::ui::Outlet<platform::ui::TextField> searchField;
  platform::ui::Outlet<platform::ui::View> bannerContainer;
  platform::ui::Outlet<platform::ui::ActivityIndicatorView> indicatorView;
  platform::ui::Outlet<platform::ui::LayoutConstraint> bannerContainerHeightConstraint;
  platform::ui::Outlet<platform::ui::LayoutConstraint> tableViewBottonConstraint;

  // Made on the first appearance, then kept as long as the screen.
  std::shared_ptr<platform::services::BannerAdView> bannerView;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  // Shows the banner slot; the first time, makes the banner (320 × 50, pinned to the slot's
  // top and centred) and requests its ad.
  void viewDidAppear(bool animated) override;
  virtual void addButtonAction() {}

  // Banner events: each writes its debug line; an ad lifts the list's end 50 points above the
  // bottom, a failure puts it back to 0, each followed by a layout pass.
  void bannerViewDidReceiveAd(platform::services::BannerAdView&) override;
  void bannerViewDidFailToReceiveAd(platform::services::BannerAdView&, const platform::services::AdError& error) override;
  void bannerViewWillPresentScreen(platform::services::BannerAdView&) override;
  void bannerViewWillDismissScreen(platform::services::BannerAdView&) override;
  void bannerViewDidDismissScreen(platform::services::BannerAdView&) override;

 private:
  void setListBottomInset(double inset);
};

}  // namespace wrenfold
