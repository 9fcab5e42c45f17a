#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/ads/AdError.h"
#include "platform/services/ads/AdServiceConfig.h"
#include "platform/services/ads/FullScreenContentDelegate.h"
#include "platform/ui/ViewController.h"

namespace platform::services {

// One loaded full-screen ad. It can be shown once: present() puts it full screen over a
// screen (with a close control); the delegate (held weakly) hears when it is closed or could
// not be shown. Main thread only.
class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
 public:
  using LoadCompletion = std::function<void(std::shared_ptr<InterstitialAd> ad, std::optional<AdError> error)>;

  // Asks the shared AdService for an ad; the completion runs on the main queue with the ad
  // or the error.
  static void load(const std::string& unitId, LoadCompletion completion);

  InterstitialAd(std::string unitId, HouseAd content);
  const std::string& adUnitId() const { return unitId_; }
  const HouseAd& content() const { return content_; }

  void setFullScreenContentDelegate(std::weak_ptr<FullScreenContentDelegate> delegate) { delegate_ = std::move(delegate); }

  // Shows the ad full screen over `root`, animated. The delegate hears of a failure
  // (presentation set to fail, the ad already shown, `root` already presenting) later on the
  // main queue; nothing is shown then.
  void present(ui::ViewController& root);
  bool wasPresented() const { return presented_; }

 private:
  void failLater(AdError error);

  std::string unitId_;
  HouseAd content_;
  std::weak_ptr<FullScreenContentDelegate> delegate_;
  std::weak_ptr<ui::ViewController> presenter_;
  bool presented_ = false;
};

}  // namespace platform::services
