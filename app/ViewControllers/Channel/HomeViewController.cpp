#include "app/ViewControllers/Channel/HomeViewController.h"
#include "platform/runtime/DebugLog.h"
#include "platform/services/ads/AdService.h"
#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void HomeViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("tableView", tableView);
  binder.outlet("searchField", searchField);
  binder.outlet("bannerContainer", bannerContainer);
  binder.outlet("indicatorView", indicatorView);
  binder.outlet("bannerContainerHeightConstraint", bannerContainerHeightConstraint);
  binder.outlet("tableViewBottonConstraint", tableViewBottonConstraint);
  binder.action("addButtonAction", &HomeViewController::addButtonAction);
}

void HomeViewController::viewDidAppear(bool) {
  bannerContainer->setHidden(false);
  if (bannerView) return;
  using platform::ui::LayoutAttribute;
  bannerView = std::make_shared<platform::services::BannerAdView>();
  bannerView->setIdentifier("bannerView");
  bannerContainer->addSubview(bannerView);
  auto container = bannerContainer.get();
  platform::ui::constrain(bannerView, LayoutAttribute::Top, container);
  platform::ui::constrain(bannerView, LayoutAttribute::CenterX, container);
  platform::ui::constrainSize(bannerView, LayoutAttribute::Width, platform::services::BannerAdView::kSize.width);
  platform::ui::constrainSize(bannerView, LayoutAttribute::Height, platform::services::BannerAdView::kSize.height);
  bannerView->setAdUnitId(platform::services::AdService::shared().config().bannerUnitId);
  bannerView->setRootViewController(weak_from_this());
  bannerView->setDelegate(weakAs<platform::services::BannerViewDelegate>());
  bannerView->load();
}

void HomeViewController::setListBottomInset(double inset) {
  if (tableViewBottonConstraint) tableViewBottonConstraint->setConstant(inset);
  view()->layoutIfNeeded();
}

void HomeViewController::bannerViewDidReceiveAd(platform::services::BannerAdView&) {
  platform::DebugLog::write("adViewDidReceiveAd");
  setListBottomInset(50);
}

void HomeViewController::bannerViewDidFailToReceiveAd(platform::services::BannerAdView&,
                                                      const platform::services::AdError& error) {
  platform::DebugLog::write("adView:didFailToReceiveAdWithError: " + error.localizedDescription);
  setListBottomInset(0);
}

void HomeViewController::bannerViewWillPresentScreen(platform::services::BannerAdView&) {
  platform::DebugLog::write("adViewWillPresentScreen");
}

void HomeViewController::bannerViewWillDismissScreen(platform::services::BannerAdView&) {
  platform::DebugLog::write("adViewWillDismissScreen");
}

void HomeViewController::bannerViewDidDismissScreen(platform::services::BannerAdView&) {
  platform::DebugLog::write("adViewDidDismissScreen");
}

}  // namespace wrenfold
