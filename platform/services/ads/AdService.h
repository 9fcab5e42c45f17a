#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/services/ads/AdError.h"
#include "platform/services/ads/AdServiceConfig.h"

namespace platform::services {

// The local ad service: serves the house ads packaged with the application in place of an
// ad network. A request answers after a short delay, on the main queue (measured on the
// main queue's clock), with the next house ad in turn or an error: when loads are set to
// fail, when the unit identifier is not of the ad unit form, or when there are no house
// ads. Main thread only.
class AdService {
 public:
  static AdService& shared();

  // The configuration, read from resources/ads/ads-config.json on first use.
  const AdServiceConfig& config();
  // Replaces the configuration (settings, tests).
  void setConfig(AdServiceConfig config);

  // Starts the service once; the completion, if any, runs on the main queue.
  void start(std::function<void()> completion = {});
  bool isStarted() const { return started_; }

  using AdCompletion = std::function<void(std::optional<HouseAd> ad, std::optional<AdError> error)>;
  void requestAd(const std::string& unitId, AdCompletion completion);

 private:
  AdService() = default;

  std::optional<AdServiceConfig> config_;
  bool started_ = false;
  size_t nextAd_ = 0;
};

}  // namespace platform::services
