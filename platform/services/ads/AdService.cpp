/*
 * Local ad service: the shared instance reads its configuration lazily. Each request picks its
 * outcome at once but delivers it on the main queue after the configured delay. setConfig, start
 * and requestAd are checked for the main thread.
 */
#include "platform/services/ads/AdService.h"

#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/ThreadCheck.h"

namespace platform::services {

AdService& AdService::shared() {
  static auto* service = new AdService();
  return *service;
}

const AdServiceConfig& AdService::config() {
  // The file is read only when no configuration is held, so once setConfig has run the file is
  // never read.
  if (!config_) config_ = AdServiceConfig::load(appPaths().resources / "ads" / "ads-config.json");
  return *config_;
}

void AdService::setConfig(AdServiceConfig config) {
  PLATFORM_CHECK_MAIN_THREAD();
  config_ = std::move(config);
}

void AdService::start(std::function<void()> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  started_ = true;
  config();
  if (completion) postToMain(std::move(completion));
}

void AdService::requestAd(const std::string& unitId, AdCompletion completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  const AdServiceConfig& settings = config();
  std::optional<HouseAd> ad;
  std::optional<AdError> error;
  // The order matters: failLoads wins over a bad unit identifier, which wins over an empty ad
  // list.
  if (settings.failLoads) {
    error = AdError{2, "Request Error: No ad to show."};
  } else if (!AdServiceConfig::isValidUnitId(unitId)) {
    error = AdError{1, "Invalid ad unit ID."};
  } else if (settings.houseAds.empty()) {
    error = AdError{2, "Request Error: No ad to show."};
  } else {
    // Round robin: with three ads, requests receive ads 0, 1, 2, 0 and so on. nextAd_ advances
    // only on a successful pick.
    ad = settings.houseAds[nextAd_++ % settings.houseAds.size()];
  }
  MainQueue::shared().postAfter(settings.loadDelaySeconds, [completion = std::move(completion), ad, error] {
    if (completion) completion(ad, error);
  });
}

}  // namespace platform::services
