/*
 * Decides when to show an interstitial ad. A selected tab is eligible when it is a navigation
 * controller whose root view controller is an InterstitialAdDisplayable. updateAdEligibility sets
 * shouldShowAds when no ad has been shown yet or kMinimumInterval seconds have passed.
 * presentAdIfEligible then asks the tab controller to show the ad, records the time on success and
 * clears the flag. Each ad therefore needs an update call before the present call.
 */
#include "app/Services/Ads/GoogleAdsDisplayManager.h"

#include "app/Services/Ads/InterstitialAdDisplayable.h"
#include "platform/runtime/MainQueue.h"
#include "platform/ui/NavigationController.h"

namespace wrenfold {

bool GoogleAdsDisplayManager::isEligible(platform::ui::ViewController& selected) {
  auto* navigation = dynamic_cast<platform::ui::NavigationController*>(&selected);
  if (!navigation || navigation->viewControllers().empty()) return false;
  return dynamic_cast<InterstitialAdDisplayable*>(navigation->viewControllers().front().get()) != nullptr;
}

void GoogleAdsDisplayManager::updateAdEligibility(platform::ui::TabBarController&, platform::ui::ViewController& selected) {
  if (!isEligible(selected)) return;
  const platform::MonotonicTime now = platform::MainQueue::shared().monotonicNow();
  // Uses the main queue's monotonic clock, so the interval does not follow changes to the wall
  // clock.
  shouldShowAds = !lastShownDate || now - *lastShownDate > platform::Seconds(kMinimumInterval);
}

void GoogleAdsDisplayManager::presentAdIfEligible(platform::ui::TabBarController& tabs, platform::ui::ViewController& selected) {
  if (!isEligible(selected) || !shouldShowAds) return;
  auto* presenter = dynamic_cast<InterstitialAdDisplayable*>(&tabs);
  if (presenter && presenter->showInterstitialAd()) lastShownDate = platform::MainQueue::shared().monotonicNow();
  // Cleared even when showing fails or the tab controller cannot present, so another update is
  // needed before the next try.
  shouldShowAds = false;
}

}  // namespace wrenfold
