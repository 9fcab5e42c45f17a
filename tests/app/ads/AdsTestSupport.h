#pragma once

#include <gtest/gtest.h>

#include "app/Network/Utility.h"
#include "app/Services/Ads/GoogleAdsManager.h"
#include "platform/services/ads/AdService.h"
#include "tests/app/ui/AppResources.h"
#include "tests/support/MainLoop.h"

namespace apptest {

// A main queue with a manual clock, the packaged resources, a quick ad service with two
// house ads, no held interstitial and no remote configuration.
struct AdsTest : testsupport::MainQueueTest {
  void SetUp() override {
    MainQueueTest::SetUp();
    usePackagedResources();
    platform::services::AdServiceConfig config;
    config.interstitialUnitId = "ca-app-pub-0000000000000000/1000000001";
    config.bannerUnitId = "ca-app-pub-0000000000000000/1000000002";
    config.loadDelaySeconds = 1;
    config.houseAds = {{"house-wrenfold", "https://t.me/wrenfold", "house-wrenfold-banner"},
                       {"house-stickers", "https://t.me/addstickers/x", "house-stickers-banner"}};
    platform::services::AdService::shared().setConfig(config);
    wrenfold::GoogleAdsManager::shared().interstitial = nullptr;
    wrenfold::Utility::shared().adminConfig.reset();
  }
  void TearDown() override {
    wrenfold::GoogleAdsManager::shared().interstitial = nullptr;
    MainQueueTest::TearDown();
  }
  void configure(std::function<void(platform::services::AdServiceConfig&)> change) {
    auto config = platform::services::AdService::shared().config();
    change(config);
    platform::services::AdService::shared().setConfig(config);
  }
  // Loads an interstitial into the manager through the ad service.
  void loadAd() {
    wrenfold::GoogleAdsManager::shared().loadInterstitial();
    advance(1);
    ASSERT_TRUE(wrenfold::GoogleAdsManager::shared().interstitial);
  }
};

}  // namespace apptest
