#include <gtest/gtest.h>

#include "app/Services/Ads/GoogleAdsManager.h"
#include "platform/runtime/DebugLog.h"
#include "platform/services/ads/AdPageViewController.h"
#include "platform/services/ads/BannerAdView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/ads/AdsTestSupport.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;
namespace services = platform::services;

struct GoogleAdsManagerTest : apptest::AdsTest {};

TEST_F(GoogleAdsManagerTest, LoadsAnswerAfterTheDelayAndFailuresAreNotRetried) {
  platform::DebugLogCapture log;
  auto& manager = GoogleAdsManager::shared();
  manager.loadInterstitial();
  advance(0.5);
  EXPECT_FALSE(manager.interstitial);
  advance(0.5);
  ASSERT_TRUE(manager.interstitial);

  configure([](auto& config) { config.failLoads = true; });
  manager.loadInterstitial();
  EXPECT_FALSE(manager.interstitial);  // dropped at once
  advance(60);
  EXPECT_FALSE(manager.interstitial);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"\"Next ad ready to show\"",
                                                   "\"Failed to load interstitial ad with error: Request Error: No ad to show.\""}));
}

TEST_F(GoogleAdsManagerTest, AFailedPresentationKeepsTheAd) {
  loadAd();
  auto ad = GoogleAdsManager::shared().interstitial;
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  root->present(std::make_shared<ui::ViewController>(), false);  // busy presenter
  platform::DebugLogCapture log;
  ad->present(*root);
  testsupport::drainMain();
  EXPECT_EQ(GoogleAdsManager::shared().interstitial, ad);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "\"Ad did fail to present full screen content.\" \"The view controller is already presenting another view controller.\"");
}

TEST_F(GoogleAdsManagerTest, TheAdPageOpensItsLinkAndCloses) {
  loadAd();
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  platform::DebugLogCapture log;
  GoogleAdsManager::shared().interstitial->present(*root);
  auto page = std::dynamic_pointer_cast<services::AdPageViewController>(root->presentedViewController());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
  EXPECT_EQ(page->adImageView->image().description(), "asset:house-wrenfold");
  ui::Application::shared().clearHandOffs();
  ui::deliverTap(*page->adImageView);
  ASSERT_EQ(ui::Application::shared().handOffs().size(), 1u);
  EXPECT_EQ(ui::Application::shared().handOffs()[0].address, "https://t.me/wrenfold");
  ui::deliverTap(*page->closeButton);
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"\"Ad did dismiss full screen content.\""}));
}

class BannerEvents : public services::BannerViewDelegate {
 public:
  void bannerViewDidReceiveAd(services::BannerAdView&) override { events.push_back("received"); }
  void bannerViewDidFailToReceiveAd(services::BannerAdView&, const services::AdError& error) override {
    events.push_back("failed: " + error.localizedDescription);
  }
  void bannerViewWillPresentScreen(services::BannerAdView&) override { events.push_back("willPresent"); }
  void bannerViewWillDismissScreen(services::BannerAdView&) override { events.push_back("willDismiss"); }
  void bannerViewDidDismissScreen(services::BannerAdView&) override { events.push_back("didDismiss"); }
  std::vector<std::string> events;
};

TEST_F(GoogleAdsManagerTest, BannerReportsItsEvents) {
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  auto events = std::make_shared<BannerEvents>();
  auto banner = std::make_shared<services::BannerAdView>();
  EXPECT_EQ(banner->frame().size(), services::BannerAdView::kSize);
  banner->setAdUnitId(services::AdService::shared().config().bannerUnitId);
  banner->setRootViewController(root);
  banner->setDelegate(events);
  root->view()->addSubview(banner);
  banner->load();
  advance(1);
  ui::deliverTap(*banner);
  auto page = std::dynamic_pointer_cast<services::AdPageViewController>(root->presentedViewController());
  ASSERT_TRUE(page);
  ui::deliverTap(*page->closeButton);

  auto failing = std::make_shared<services::BannerAdView>();
  failing->setAdUnitId("not-a-unit");
  failing->setDelegate(events);
  failing->load();
  advance(1);
  EXPECT_EQ(events->events, (std::vector<std::string>{"received", "willPresent", "willDismiss", "didDismiss",
                                                      "failed: Invalid ad unit ID."}));
}

}  // namespace
}  // namespace wrenfold
