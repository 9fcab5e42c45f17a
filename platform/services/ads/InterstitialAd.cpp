/*
 * Interstitial ads: load() turns an AdService answer into a new InterstitialAd or an error, and
 * present() shows the ad once over a root controller through an AdPageViewController. Failures to
 * present reach the delegate on a later main-queue turn through failLater, so present() never
 * reports an error from inside its own call.
 */
#include "platform/services/ads/InterstitialAd.h"

#include "platform/runtime/BindWeak.h"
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
      // A failure that carries no error still reaches the completion, with code 0.
      completion(nullptr, error.value_or(AdError{0, "Unknown error."}));
    }
  });
}

InterstitialAd::InterstitialAd(std::string unitId, HouseAd content) : unitId_(std::move(unitId)), content_(std::move(content)) {}

void InterstitialAd::failLater(AdError error) {
  postToMain(bindWeak(
      [error](InterstitialAd& self) {
        if (auto delegate = self.delegate_.lock()) delegate->adDidFailToPresentFullScreenContent(self, error);
      },
      this));
}

void InterstitialAd::present(ui::ViewController& root) {
  PLATFORM_CHECK_MAIN_THREAD();
  // The checks run in this order. A failed check leaves presented_ false, so a later present() may
  // still succeed.
  if (AdService::shared().config().failPresentation) return failLater({3, "Ad failed to present full screen content."});
  if (presented_) return failLater({4, "Ad has already been presented."});
  if (root.presentedViewController()) {
    return failLater({5, "The view controller is already presenting another view controller."});
  }
  presented_ = true;
  auto close = bindWeak(
      [](InterstitialAd& self) {
        auto presenter = self.presenter_.lock();
        if (!presenter) return;
        auto dismissed = bindWeak(
            [delegate = self.delegate_](InterstitialAd& ad) {
              if (auto d = delegate.lock()) d->adDidDismissFullScreenContent(ad);
            },
            &self);
        presenter->dismiss(true, std::move(dismissed));
      },
      this);
  auto page = std::make_shared<AdPageViewController>(content_, std::move(close));
  // presenter_ is set before present() so that the close action can find the root to dismiss.
  presenter_ = root.weak_from_this();
  if (auto delegate = delegate_.lock()) delegate->adWillPresentFullScreenContent(*this);
  root.present(page, true);
}

}  // namespace platform::services
