#include "app/Services/Ads/InterstitialAdDisplayable.h"

#include "app/Network/Utility.h"
#include "app/Services/Ads/GoogleAdsManager.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// Shared by all adopters; no ad is taken from the manager, so the same held ad is presented again
// until its dismissal triggers a reload.
bool InterstitialAdDisplayable::showInterstitialAd() {
  const auto& config = Utility::shared().adminConfig;
  // Written as != true so that an absent setting counts as switched off.
  if (!config || config->interstitialAdStatus != true) return false;
  auto ad = GoogleAdsManager::shared().interstitial;
  if (!ad) return false;
  // A cross-cast from the mixin to the screen it is mixed into; it yields null when the adopter is
  // not a screen.
  auto* screen = dynamic_cast<platform::ui::ViewController*>(this);
  if (!screen) return false;
  ad->present(*screen);
  return true;
}

}  // namespace wrenfold
