/*
 * Banner ad view: it starts with its image hidden, fills the image when load()'s request answers,
 * and on tap presents the ad's full page over the root controller. Delegate calls bracket the
 * landing page: will present, then on close will dismiss, then did dismiss once the presenter's
 * dismissal completes. root_ and delegate_ are weak and are locked at each use.
 */
#include "platform/services/ads/BannerAdView.h"

#include "platform/runtime/BindWeak.h"
#include "platform/services/ads/AdPageViewController.h"
#include "platform/services/ads/AdService.h"

namespace platform::services {

BannerAdView::BannerAdView() : View(ui::Rect{0, 0, kSize.width, kSize.height}), image_(std::make_shared<ui::ImageView>()) {
  image_->setIdentifier("bannerImage");
  image_->setFrame({0, 0, kSize.width, kSize.height});
  // The image stays hidden until an ad arrives, so a pending or failed first load shows nothing.
  image_->setHidden(true);
  addSubview(image_);
}

void BannerAdView::load() {
  AdService::shared().requestAd(unitId_, bindWeak(
                                             [](BannerAdView& self, std::optional<HouseAd> ad, std::optional<AdError> error) {
                                               // A failed load leaves any earlier ad and its image
                                               // in place; only the delegate hears of the failure.
                                               auto delegate = self.delegate_.lock();
                                               if (ad) {
                                                 self.ad_ = ad;
                                                 self.image_->setImage(ui::Image::packaged("ads", ad->bannerImage));
                                                 self.image_->setHidden(false);
                                                 if (delegate) delegate->bannerViewDidReceiveAd(self);
                                               } else if (delegate) {
                                                 delegate->bannerViewDidFailToReceiveAd(
                                                     self, error.value_or(AdError{0, "Unknown error."}));
                                               }
                                             },
                                             this));
}

bool BannerAdView::handleTap() {
  auto root = root_.lock();
  // Without a root, a tap on a shown ad is still reported as handled but opens nothing. With no
  // ad, the tap returns false.
  if (!ad_ || !root) return ad_.has_value();
  auto page = std::make_shared<AdPageViewController>(
      *ad_, bindWeak(
                [weakRoot = std::weak_ptr<ui::ViewController>(root)](BannerAdView& self) {
                  auto presenter = weakRoot.lock();
                  if (!presenter) return;
                  if (auto delegate = self.delegate_.lock()) delegate->bannerViewWillDismissScreen(self);
                  presenter->dismiss(true, bindWeak(
                                               [](BannerAdView& banner) {
                                                 if (auto delegate = banner.delegate_.lock()) {
                                                   delegate->bannerViewDidDismissScreen(banner);
                                                 }
                                               },
                                               &self));
                },
                this));
  // The delegate hears of the page before present() starts.
  if (auto delegate = delegate_.lock()) delegate->bannerViewWillPresentScreen(*this);
  root->present(page, true);
  return true;
}

void BannerAdView::describe(json::Object& out) const {
  View::describe(out);
  out.set("adUnitId", json::Value::string(unitId_));
  if (ad_) out.set("link", json::Value::string(ad_->link));
}

}  // namespace platform::services
