/*
 * Checks the tab bar controller when it is the window's root: the four items with their titles,
 * images, tags and insets, the navigation stack behind each tab, selection on every tap, and that
 * a stack keeps its pushed screens across tab switches. The fixture builds on MainQueueTest and
 * creates one window and one TabBarViewController per test. In SetUp it installs the packaged
 * resources before making the tabs the window's root, so the tab screens load from the packaged
 * layouts.
 */
#include <gtest/gtest.h>

#include "app/App/ScreenFactory.h"
#include "app/App/TabBarViewController.h"
#include "app/ViewControllers/Channel/AddChannelViewController.h"
#include "app/ViewControllers/Channel/HomeViewController.h"
#include "app/ViewControllers/More/MoreViewController.h"
#include "app/ViewControllers/Sticker/StickerViewController.h"
#include "app/ViewControllers/Video/VideoChooseViewController.h"
#include "platform/ui/Window.h"
#include "tests/app/ui/AppResources.h"
#include "tests/support/MainLoop.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

struct TabBarTest : testsupport::MainQueueTest {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<TabBarViewController> tabs = std::make_shared<TabBarViewController>();

  // Order matters: base setup first, then resources, then the root, so anything loaded while the
  // window takes its root finds the packaged layouts.
  void SetUp() override {
    MainQueueTest::SetUp();
    apptest::usePackagedResources();
    window->setRootViewController(tabs);
  }
};

TEST_F(TabBarTest, FourTabsInOrderWithHomeSelected) {
  std::vector<std::string> items;
  for (const auto& item : tabs->tabBar()->items()) {
    // Flattens each item into one string; the suffix is " inset" only when the image insets are
    // exactly {0, 0, 2, 0}, and any other inset shows as " ?".
    items.push_back(item->title + " " + item->image.description() + " tag " + std::to_string(item->tag) +
                    (item->imageInsets == ui::EdgeInsets{0, 0, 2, 0} ? " inset" : " ?"));
  }
  // Every tag is 0, so tags do not tell the tabs apart; position in the vector follows the order
  // of the bar's items.
  EXPECT_EQ(items, (std::vector<std::string>{"Home asset:home-icon tag 0 inset", "Video asset:video-tab-icon tag 0 inset",
                                             "Stickers symbol:smiley.fill tag 0 inset", "More asset:more-icon tag 0 inset"}));
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  // The background is checked by the colour's asset name rather than by its components.
  EXPECT_EQ(tabs->tabBar()->effectiveBackgroundColor()->name, "tabbarBg");

  const auto& stacks = tabs->viewControllers();
  ASSERT_EQ(stacks.size(), 4u);
  EXPECT_EQ(stacks[0], tabs->homeVC());
  EXPECT_EQ(stacks[3], tabs->moreVC());
  // Every tab is a navigation controller with its bar hidden, holding exactly one screen.
  for (const auto& stack : stacks) {
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(stack);
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<HomeViewController>(tabs->homeVC()->topViewController()));
  EXPECT_TRUE(std::dynamic_pointer_cast<VideoChooseViewController>(tabs->videoVC()->topViewController()));
  EXPECT_TRUE(std::dynamic_pointer_cast<StickerViewController>(tabs->stickerVC()->topViewController()));
  EXPECT_TRUE(std::dynamic_pointer_cast<MoreViewController>(tabs->moreVC()->topViewController()));
  // Only the home screen is expected to be visible, because index 0 is selected.
  EXPECT_TRUE(tabs->homeVC()->topViewController()->isVisible());
}

TEST_F(TabBarTest, EveryTapSelectsIncludingTheCurrentTab) {
  // The sequence taps 3 twice and ends back on 0, so tapping the tab that is already selected must
  // still leave it selected.
  for (size_t tap : {0u, 3u, 3u, 1u, 2u, 0u}) {
    tabs->tabBar()->userTappedItem(tap);
    EXPECT_EQ(tabs->selectedIndex(), tap);
  }
  // Tabs that take no ads leave the policy untouched.
  EXPECT_FALSE(tabs->adsDisplayManager.lastShownDate);
}

TEST_F(TabBarTest, AStackKeepsItsPushedScreensAcrossTabSwitches) {
  auto home = tabs->homeVC();
  // The push goes onto the home tab's own stack, not the tab controller.
  home->pushViewController(instantiateScreen<AddChannelViewController>(kMainLayout), true);
  tabs->tabBar()->userTappedItem(3);
  tabs->tabBar()->userTappedItem(0);
  // Switching away and back keeps the same navigation controller object, not a rebuilt one.
  EXPECT_EQ(home, tabs->homeVC());
  ASSERT_EQ(home->viewControllers().size(), 2u);
  EXPECT_TRUE(home->topViewController()->isVisible());
  // The screen's own back action pops it; the remaining stack size and the animated flag confirm
  // one animated pop.
  std::dynamic_pointer_cast<AddChannelViewController>(home->topViewController())->backAction();
  EXPECT_EQ(home->viewControllers().size(), 1u);
  EXPECT_TRUE(home->lastTransition()->animated);
}

}  // namespace
}  // namespace wrenfold
