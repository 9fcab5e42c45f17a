/*
 * Keeps at most one loaded interstitial for the whole app and reloads as soon as the held one is
 * dismissed. loadInterstitial clears the held ad, then asks the ad service for one with the
 * configured unit; interstitialLoaded either logs the failure or stores the ad and makes this
 * manager its full-screen delegate. The dismiss event starts the next load. A failure to present
 * only logs and keeps the ad.
 */
#include "app/Services/Ads/GoogleAdsManager.h"

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/services/ads/AdService.h"

namespace wrenfold {

GoogleAdsManager& GoogleAdsManager::shared() {
  // The manager is created through make_shared and the owning pointer is leaked on purpose of
  // lifetime: it is never destroyed, and weak_from_this in interstitialLoaded has a live owner to
  // point at.
  static auto* manager = new std::shared_ptr<GoogleAdsManager>(std::make_shared<GoogleAdsManager>());
  return **manager;
}

void GoogleAdsManager::loadInterstitial() {
  PLATFORM_CHECK_MAIN_THREAD();
  // Cleared before the load starts, so showInterstitialAd answers false until a new ad has
  // arrived.
  interstitial = nullptr;
  const std::string unitId = platform::services::AdService::shared().config().interstitialUnitId;
  platform::services::InterstitialAd::load(unitId, platform::bindWeak(&GoogleAdsManager::interstitialLoaded, this));
}

void GoogleAdsManager::interstitialLoaded(std::shared_ptr<platform::services::InterstitialAd> ad,
                                          std::optional<platform::services::AdError> error) {
  // A failed load is only logged and never retried, so interstitial stays null until something
  // calls loadInterstitial again.
  if (!ad) {
    platform::DebugLog::write("Failed to load interstitial ad with error: " +
                              (error ? error->localizedDescription : std::string()));
    return;
  }
  platform::DebugLog::write("Next ad ready to show");
  interstitial = ad;
  // The delegate is handed over as a weak reference; the dismiss and present-failure events below
  // arrive through it.
  ad->setFullScreenContentDelegate(weak_from_this());
}

void GoogleAdsManager::adDidDismissFullScreenContent(platform::services::InterstitialAd&) {
  platform::DebugLog::write("Ad did dismiss full screen content.");
  // Loading again also drops the dismissed ad, so the same one is never presented twice.
  loadInterstitial();
}

void GoogleAdsManager::adDidFailToPresentFullScreenContent(platform::services::InterstitialAd&,
                                                           const platform::services::AdError& error) {
  // The ad is kept, so the next eligible tab switch can try to present it again.
  platform::DebugLog::write("Ad did fail to present full screen content.", error.localizedDescription);
}

}  // namespace wrenfold
