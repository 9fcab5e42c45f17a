#pragma once

#include <memory>
#include <optional>

#include "platform/services/ads/FullScreenContentDelegate.h"
#include "platform/services/ads/InterstitialAd.h"

namespace wrenfold {

// Holds at most one loaded interstitial and loads the next one as soon as the previous one
// is closed. The ad unit comes from the ad service's packaged configuration. Receives the
// full-screen events of the ad it holds. Main thread only.
class GoogleAdsManager : public platform::services::FullScreenContentDelegate,
                         public std::enable_shared_from_this<GoogleAdsManager> {
 public:
  // Created on first use, kept until the process ends.
  static GoogleAdsManager& shared();

  // The loaded ad not yet closed, or null.
  std::shared_ptr<platform::services::InterstitialAd> interstitial;

  // Drops the held ad and starts loading a new one; returns at once. A failed load logs
  // "Failed to load interstitial ad with error: <description>" and is not retried; a
  // successful one logs "Next ad ready to show" and holds the ad.
  void loadInterstitial();

  // Logs "Ad did dismiss full screen content." and loads the next ad.
  void adDidDismissFullScreenContent(platform::services::InterstitialAd& ad) override;
  // Logs "Ad did fail to present full screen content." and the error; keeps the ad.
  void adDidFailToPresentFullScreenContent(platform::services::InterstitialAd& ad,
                                           const platform::services::AdError& error) override;

 private:
  void interstitialLoaded(std::shared_ptr<platform::services::InterstitialAd> ad,
                          std::optional<platform::services::AdError> error);
};

}  // namespace wrenfold
