#pragma once

#include <optional>

#include "platform/runtime/Clock.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Decides on tab switches whether an interstitial is due, and remembers when one was last
// handed over. One per tab bar; nothing is persisted. Time is read from the main queue's
// monotonic clock, so setting the wall clock neither hastens nor holds back the next ad.
// Main thread only.
class GoogleAdsDisplayManager {
 public:
  // Seconds that must have passed (strictly more) since the last ad before the next.
  static constexpr double kMinimumInterval = 180;

  bool shouldShowAds = false;
  std::optional<platform::MonotonicTime> lastShownDate;

  // A tab is eligible when its screen is a navigation stack whose root screen adopts
  // InterstitialAdDisplayable.
  static bool isEligible(platform::ui::ViewController& selected);

  // Before the switch: for an eligible tab, shouldShowAds becomes whether no ad was shown yet
  // or the last was more than kMinimumInterval ago; other tabs change nothing.
  void updateAdEligibility(platform::ui::TabBarController& tabs, platform::ui::ViewController& selected);
  // After the switch: for an eligible tab with shouldShowAds, asks the tab bar to show the
  // interstitial and records the time when it was handed over; then clears shouldShowAds.
  void presentAdIfEligible(platform::ui::TabBarController& tabs, platform::ui::ViewController& selected);
};

}  // namespace wrenfold
