#include "platform/services/ads/InterstitialAd.h"

#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/services/ads/AdPageViewController.h"
#include "platform/services/ads/AdService.h"

namespace platform::services {

void InterstitialAd::load(const std::string& unitId, LoadCompletion completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  AdService::shared().requestAd(unitId, [unitId, completion = std::move(completion)](std::optional<HouseAd> ad,
                                                                                      std::optional<AdError> error) {
    if (!completion) return;
    if (ad) {
      completion(std::make_shared<InterstitialAd>(unitId, *ad), std::nullopt);
    } else {
      completion(nullptr, error.value_or(AdError{0, "Unknown error."}));
    }
  });
}

InterstitialAd::InterstitialAd(std::string unitId, HouseAd content) : unitId_(std::move(unitId)), content_(std::move(content)) {}

void InterstitialAd::failLater(AdError error) {
  std::weak_ptr<InterstitialAd> weakSelf = weak_from_this();
  postToMain([weakSelf, error] {
    auto self = weakSelf.lock();
    if (!self) return;
    if (auto delegate = self->delegate_.lock()) delegate->adDidFailToPresentFullScreenContent(*self, error);
  });
}

void InterstitialAd::present(ui::ViewController& root) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (AdService::shared().config().failPresentation) return failLater({3, "Ad failed to present full screen content."});
  if (presented_) return failLater({4, "Ad has already been presented."});
  if (root.presentedViewController()) {
    return failLater({5, "The view controller is already presenting another view controller."});
  }
  presented_ = true;
  std::weak_ptr<InterstitialAd> weakSelf = weak_from_this();
  auto page = std::make_shared<AdPageViewController>(content_, [weakSelf] {
    auto self = weakSelf.lock();
    if (!self) return;
    auto delegate = self->delegate_;
    auto presenter = self->presenter_.lock();
    if (!presenter) return;
    presenter->dismiss(true, [weakSelf, delegate] {
      auto ad = weakSelf.lock();
      if (auto d = delegate.lock(); ad && d) d->adDidDismissFullScreenContent(*ad);
    });
  });
  presenter_ = root.weak_from_this();
  if (auto delegate = delegate_.lock()) delegate->adWillPresentFullScreenContent(*this);
  root.present(page, true);
}

}  // namespace platform::services
