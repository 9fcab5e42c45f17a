#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/services/ads/AdError.h"
#include "platform/services/ads/AdServiceConfig.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform::services {

class BannerAdView;

// Events of a banner, on the main thread. Defaults do nothing.
class BannerViewDelegate {
 public:
  virtual ~BannerViewDelegate() = default;
  virtual void bannerViewDidReceiveAd(BannerAdView&) {}
  virtual void bannerViewDidFailToReceiveAd(BannerAdView&, const AdError&) {}
  // The ad's full-screen landing page is about to open, about to close, has closed.
  virtual void bannerViewWillPresentScreen(BannerAdView&) {}
  virtual void bannerViewWillDismissScreen(BannerAdView&) {}
  virtual void bannerViewDidDismissScreen(BannerAdView&) {}
};

// A 320 × 50 banner. load() asks the shared AdService for an ad and shows its banner
// artwork; a tap on a shown ad opens its landing page full screen over rootViewController
// (both the root and the delegate are held weakly).
class BannerAdView : public ui::View {
 public:
  static constexpr ui::Size kSize{320, 50};

  BannerAdView();
  std::string_view kind() const override { return "bannerAd"; }

  const std::string& adUnitId() const { return unitId_; }
  void setAdUnitId(std::string unitId) { unitId_ = std::move(unitId); }
  void setRootViewController(std::weak_ptr<ui::ViewController> root) { root_ = std::move(root); }
  void setDelegate(std::weak_ptr<BannerViewDelegate> delegate) { delegate_ = std::move(delegate); }
  // The ad shown, if any.
  const std::optional<HouseAd>& ad() const { return ad_; }

  // Requests an ad; the outcome arrives through the delegate.
  void load();

  bool handleTap() override;
  ui::Size intrinsicContentSize() const override { return kSize; }
  void describe(json::Object& out) const override;

 private:
  std::string unitId_;
  std::weak_ptr<ui::ViewController> root_;
  std::weak_ptr<BannerViewDelegate> delegate_;
  std::optional<HouseAd> ad_;
  std::shared_ptr<ui::ImageView> image_;
};

}  // namespace platform::services
