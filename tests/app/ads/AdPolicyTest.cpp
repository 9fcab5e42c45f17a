#include <gtest/gtest.h>

#include <optional>

#include "app/App/TabBarViewController.h"
#include "platform/runtime/DebugLog.h"
#include "platform/services/ads/AdPageViewController.h"
#include "platform/ui/Window.h"
#include "tests/app/ads/AdsTestSupport.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

// Records the policy's verdict between the two hooks of a tap.
class ObservedTabBar : public TabBarViewController {
 public:
  void didSelect(ui::TabBarController& tabs, ui::ViewController& selected) override {
    verdicts.push_back(adsDisplayManager.shouldShowAds);
    TabBarViewController::didSelect(tabs, selected);
  }
  std::vector<bool> verdicts;
};

struct Case {
  size_t tab;
  std::optional<bool> flag;       // interstitialAdStatus
  bool adLoaded;
  std::optional<double> sinceLast;  // seconds since the last ad was handed over
  bool presentationFails;
  // Expected:
  bool due;    // shouldShowAds between the hooks
  bool shown;  // handed over, lastShownDate moved to now
};

const Case kCases[] = {
    // Video and Stickers decide; the first switch after launch shows the ad.
    {1, true, true, std::nullopt, false, true, true},
    {2, true, true, std::nullopt, false, true, true},
    // The interval is strictly more than 180 seconds.
    {2, true, true, 100, false, false, false},
    {1, true, true, 180, false, false, false},
    {1, true, true, 181, false, true, true},
    // Interstitials off or not configured: never, and the date stays.
    {1, false, true, std::nullopt, false, true, false},
    {1, std::nullopt, true, 181, false, true, false},
    // Nothing loaded: nothing shown, the next eligible switch tries again.
    {2, true, false, std::nullopt, false, true, false},
    // A presentation that fails later still counts as handed over.
    {1, true, true, std::nullopt, true, true, true},
    // Home and More never show an ad and change no state.
    {0, true, true, std::nullopt, false, false, false},
    {3, true, true, 181, false, false, false},
};

struct AdPolicyTest : apptest::AdsTest {};

TEST_F(AdPolicyTest, TabSwitchesFollowTheDisplayRules) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "tab " << c.tab << " flag " << (c.flag ? (*c.flag ? "true" : "false") : "absent")
                                      << " loaded " << c.adLoaded << " since " << c.sinceLast.value_or(-1) << " fails "
                                      << c.presentationFails);
    configure([&](auto& config) { config.failPresentation = c.presentationFails; });
    GoogleAdsManager::shared().interstitial = nullptr;
    if (c.adLoaded) loadAd();
    if (c.flag) {
      Utility::shared().adminConfig = AdminConfig{*c.flag};
    } else {
      Utility::shared().adminConfig = AdminConfig{};
    }
    auto window = std::make_shared<ui::Window>();
    auto tabs = std::make_shared<ObservedTabBar>();
    window->setRootViewController(tabs);
    const platform::MonotonicTime now = clock_->monotonicNow();
    std::optional<platform::MonotonicTime> before;
    if (c.sinceLast) before = now - platform::Seconds(*c.sinceLast);
    tabs->adsDisplayManager.lastShownDate = before;
    platform::DebugLogCapture log;

    tabs->tabBar()->userTappedItem(c.tab);
    testsupport::drainMain();

    ASSERT_EQ(tabs->verdicts.size(), 1u);
    EXPECT_EQ(tabs->verdicts[0], c.due);
    EXPECT_FALSE(tabs->adsDisplayManager.shouldShowAds);
    EXPECT_EQ(tabs->adsDisplayManager.lastShownDate, c.shown ? std::optional(now) : before);
    EXPECT_EQ(tabs->selectedIndex(), c.tab);
    const bool onScreen =
        std::dynamic_pointer_cast<platform::services::AdPageViewController>(window->topmostViewController()) != nullptr;
    EXPECT_EQ(onScreen, c.shown && !c.presentationFails);
    const bool failureLogged =
        !log.lines().empty() && log.lines().back().rfind("\"Ad did fail to present full screen content.\"", 0) == 0;
    EXPECT_EQ(failureLogged, c.shown && c.presentationFails);
  }
}

TEST_F(AdPolicyTest, ClosingTheAdLoadsTheNextAndTheIntervalRunsFromTheHandOver) {
  Utility::shared().adminConfig = AdminConfig{true};
  loadAd();
  auto window = std::make_shared<ui::Window>();
  auto tabs = std::make_shared<TabBarViewController>();
  window->setRootViewController(tabs);
  const platform::MonotonicTime shownAt = clock_->monotonicNow();
  tabs->tabBar()->userTappedItem(1);
  auto page = std::dynamic_pointer_cast<platform::services::AdPageViewController>(window->topmostViewController());
  ASSERT_TRUE(page);
  advance(30);
  ui::deliverTap(*page->closeButton);
  EXPECT_EQ(window->topmostViewController(), tabs);
  EXPECT_FALSE(GoogleAdsManager::shared().interstitial);
  advance(1);
  ASSERT_TRUE(GoogleAdsManager::shared().interstitial);

  advance(150);  // 181 seconds after the hand-over, 151 after the close
  tabs->tabBar()->userTappedItem(2);
  EXPECT_EQ(tabs->adsDisplayManager.lastShownDate, shownAt + platform::Seconds(181));
}

// The interval is time that passed, not a difference of wall-clock readings: setting the
// device's clock back an hour or forward a day neither holds back nor hastens the next ad.
TEST_F(AdPolicyTest, SettingTheWallClockLeavesTheIntervalAt180Seconds) {
  for (const double jump : {-3600.0, 86400.0}) {
    SCOPED_TRACE(::testing::Message() << "wall clock moved by " << jump);
    Utility::shared().adminConfig = AdminConfig{true};
    loadAd();
    auto window = std::make_shared<ui::Window>();
    auto tabs = std::make_shared<ObservedTabBar>();
    window->setRootViewController(tabs);
    tabs->tabBar()->userTappedItem(1);
    auto page = std::dynamic_pointer_cast<platform::services::AdPageViewController>(window->topmostViewController());
    ASSERT_TRUE(page);
    ui::deliverTap(*page->closeButton);
    advance(1);
    ASSERT_TRUE(GoogleAdsManager::shared().interstitial);

    clock_->set(clock_->now() + jump);
    advance(179);  // 180 seconds after the hand-over: not yet
    tabs->tabBar()->userTappedItem(2);
    advance(1);  // 181: due
    tabs->tabBar()->userTappedItem(1);
    EXPECT_EQ(tabs->verdicts, (std::vector<bool>{true, false, true}));
    testsupport::drainMain();
  }
}

}  // namespace
}  // namespace wrenfold
