#pragma once

#include "platform/services/ads/AdError.h"

namespace platform::services {

class InterstitialAd;

// Events of an interstitial that is being shown, on the main thread. Defaults do nothing.
class FullScreenContentDelegate {
 public:
  virtual ~FullScreenContentDelegate() = default;
  virtual void adWillPresentFullScreenContent(InterstitialAd&) {}
  virtual void adDidFailToPresentFullScreenContent(InterstitialAd&, const AdError&) {}
  // The user closed the ad and it is off screen.
  virtual void adDidDismissFullScreenContent(InterstitialAd&) {}
};

}  // namespace platform::services
