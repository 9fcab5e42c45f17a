#pragma once

namespace wrenfold {

// Marks a screen on whose tab an interstitial may appear, and gives every adopter the same
// showInterstitialAd. Adopters: the Video and Stickers tab roots, and the tab bar, which is
// the screen that presents the ad. Main thread only.
class InterstitialAdDisplayable {
 public:
  virtual ~InterstitialAdDisplayable() = default;

  // Hands the held interstitial to the ad service for presentation over this screen and
  // answers true; answers false when the remote configuration does not switch interstitials
  // on (false or absent), when no ad is held, or when the adopter is not a screen. A failure
  // to present arrives later as an event of the held ad.
  bool showInterstitialAd();
};

}  // namespace wrenfold
