#include <gtest/gtest.h>

#include "app/App/ScreenFactory.h"
#include "app/ViewControllers/Channel/HomeViewController.h"
#include "platform/runtime/DebugLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/ads/AdsTestSupport.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

struct HomeBannerTest : apptest::AdsTest {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<HomeViewController> home;
  std::shared_ptr<ui::NavigationController> stack;

  void show() {
    home = instantiateScreen<HomeViewController>(kMainLayout);
    stack = ui::NavigationController::make(home);
    window->setRootViewController(stack);
  }
  double listGap() {
    window->layoutIfNeeded();
    return home->view()->frame().height - home->view()->safeAreaInsets().bottom - home->tableView->frame().maxY();
  }
};

TEST_F(HomeBannerTest, ABannerThatLoadsLiftsTheListOnce) {
  platform::DebugLogCapture log;
  show();
  ASSERT_TRUE(home->bannerView);
  EXPECT_FALSE(home->bannerContainer->isHidden());
  EXPECT_EQ(home->bannerView->adUnitId(), platform::services::AdService::shared().config().bannerUnitId);
  EXPECT_EQ(listGap(), 0);
  advance(1);
  EXPECT_EQ(listGap(), 50);
  const ui::Rect banner = home->bannerView->frame();
  EXPECT_EQ(banner, (ui::Rect{35, 0, 320, 50}));

  // Appearing again keeps the same banner and asks for no other ad.
  auto first = home->bannerView;
  stack->pushViewController(std::make_shared<ui::ViewController>(), false);
  stack->popViewController(false);
  advance(10);
  EXPECT_EQ(home->bannerView, first);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"\"adViewDidReceiveAd\""}));

  ui::deliverTap(*home->bannerView);
  ui::deliverTap(*std::dynamic_pointer_cast<ui::Button>(window->topmostViewController()->view()->findView("closeButton")));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"\"adViewDidReceiveAd\"", "\"adViewWillPresentScreen\"",
                                                   "\"adViewWillDismissScreen\"", "\"adViewDidDismissScreen\""}));
}

TEST_F(HomeBannerTest, ABannerThatFailsLeavesTheListAtFullHeight) {
  configure([](auto& config) { config.failLoads = true; });
  platform::DebugLogCapture log;
  show();
  advance(1);
  EXPECT_EQ(listGap(), 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"\"adView:didFailToReceiveAdWithError: Request Error: No ad to show.\""}));
}

}  // namespace
}  // namespace wrenfold
