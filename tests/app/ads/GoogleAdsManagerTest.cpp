#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "app/Services/Ads/GoogleAdsManager.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/ReadFile.h"
#include "platform/services/ads/AdPageViewController.h"
#include "platform/services/ads/BannerAdView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/Label.h"
#include "tests/app/ads/AdsTestSupport.h"
#include "tests/support/TempDir.h"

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

// The badge is wide enough for its word and the close control is a button a finger can hit,
// both under the status bar and clear of the artwork.
TEST_F(GoogleAdsManagerTest, TheAdPageControlsAreWholeButtonsAboveTheArtwork) {
  loadAd();
  auto window = std::make_shared<ui::Window>();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  GoogleAdsManager::shared().interstitial->present(*root);
  auto page = std::dynamic_pointer_cast<services::AdPageViewController>(root->presentedViewController());
  ASSERT_TRUE(page);
  page->view()->layoutIfNeeded();
  auto badge = std::dynamic_pointer_cast<ui::Label>(page->view()->findView("adBadge"));
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->text(), "Ad");
  EXPECT_EQ(badge->textAlignment(), ui::TextAlignment::Center);
  EXPECT_EQ(badge->frame(), (ui::Rect{20, 64, 32, 20}));
  EXPECT_TRUE(badge->backgroundColor());

  const ui::Rect close = page->closeButton->frame();
  EXPECT_EQ(close, (ui::Rect{270, 52, 104, 44}));
  EXPECT_EQ(page->closeButton->title(), "Close");
  EXPECT_EQ(page->closeButton->image().description(), "symbol:xmark");
  EXPECT_TRUE(page->closeButton->backgroundColor());
  const ui::Rect art = page->adImageView->frame();
  EXPECT_EQ(art, (ui::Rect{35, 182, 320, 480}));
  EXPECT_LE(close.y + close.height, art.y);
}

// Each packaged house ad has artwork made for each size it is shown at.
TEST_F(GoogleAdsManagerTest, ThePackagedHouseAdsHaveArtworkForEachSize) {
  const auto config = services::AdServiceConfig::load(WRENFOLD_SOURCE_DIR "/resources/ads/ads-config.json");
  ASSERT_EQ(config.houseAds.size(), 2u);
  const auto sizeOf = [](const std::string& name) {
    std::smatch size;
    const std::string svg = platform::readFile(WRENFOLD_SOURCE_DIR "/resources/ads/" + name + ".svg").valueOr("");
    if (!std::regex_search(svg, size, std::regex(R"re(<svg[^>]* viewBox="0 0 (\d+) (\d+)")re"))) return std::string("none");
    return size[1].str() + "x" + size[2].str();
  };
  for (const auto& ad : config.houseAds) {
    EXPECT_EQ(sizeOf(ad.image), "320x480") << ad.image;
    EXPECT_EQ(sizeOf(ad.bannerImage), "320x50") << ad.bannerImage;
  }
}

TEST_F(GoogleAdsManagerTest, AHouseAdWithoutBannerArtworkIsLeftOut) {
  testsupport::TempDir folder;
  std::ofstream(folder / "ads-config.json") << R"({"houseAds": [
      {"image": "tall", "link": "https://t.me/a"},
      {"image": "tall", "bannerImage": "wide", "link": "https://t.me/b"},
      {"image": "tall", "bannerImage": "wide"}]})";
  platform::DebugLogCapture log;
  const auto config = services::AdServiceConfig::load(folder / "ads-config.json");
  ASSERT_EQ(config.houseAds.size(), 1u);
  EXPECT_EQ(config.houseAds[0].link, "https://t.me/b");
  EXPECT_EQ(config.houseAds[0].bannerImage, "wide");
  EXPECT_EQ(log.lines().size(), 2u);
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
  auto artwork = std::dynamic_pointer_cast<ui::ImageView>(banner->findView("bannerImage"));
  ASSERT_TRUE(artwork);
  ASSERT_TRUE(banner->ad());
  EXPECT_EQ(artwork->image().description(), "asset:" + banner->ad()->bannerImage);
  EXPECT_TRUE(banner->ad()->bannerImage.ends_with("-banner"));
  EXPECT_EQ(artwork->frame(), (ui::Rect{0, 0, 320, 50}));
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
