/*
 * Checks that instantiateScreen builds each app screen from the layout resource it names, binds
 * the outlets, constraints and cell prototypes that layout declares, and stops with a fatal
 * message when the layout is missing, malformed or names another class. The fixture installs the
 * packaged resources before each test. It can also wrap the packaged layout reader in a counter,
 * so a test can see how often each layout file is read across many builds. The remaining tests
 * drive built screens through safe-area layout, constraint changes and NavigationController pushes
 * and pops.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/App/LandingViewController.h"
#include "app/App/ScreenFactory.h"
#include "app/Cells/CategoryCell.h"
#include "app/ViewControllers/Channel/AddChannelViewController.h"
#include "app/ViewControllers/Channel/CategorySelectionViewController.h"
#include "app/ViewControllers/Channel/ChannelListViewController.h"
#include "app/ViewControllers/Channel/ChannelRequestStatusViewController.h"
#include "app/ViewControllers/Channel/HomeViewController.h"
#include "app/ViewControllers/Channel/SearchViewController.h"
#include "app/ViewControllers/More/MoreViewController.h"
#include "app/ViewControllers/Sticker/CustomStickersPackageViewController.h"
#include "app/ViewControllers/Sticker/StickerConfirmationViewController.h"
#include "app/ViewControllers/Sticker/StickerDisplayViewController.h"
#include "app/ViewControllers/Sticker/StickerFormViewController.h"
#include "app/ViewControllers/Sticker/StickerViewController.h"
#include "app/ViewControllers/Video/VideoChooseViewController.h"
#include "platform/ui/LayoutClassRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewSnapshot.h"
#include "tests/app/ui/AppResources.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

struct ScreenFactoryTest : ::testing::Test {
  // Runs before each test; the tests that call instantiateScreen with only a layout name rely on
  // these packaged resources.
  void SetUp() override { apptest::usePackagedResources(); }

  // A resource set over the packaged files that counts how often each file is read.
  std::map<std::string, int> reads;
  ui::LayoutResources countingResources() {
    // The layouts folder is given as a callable that returns resources/layouts under the app
    // paths, not as a fixed path.
    auto files = ui::LayoutResources::fileReader([] { return platform::appPaths().resources / "layouts"; });
    return ui::LayoutResources(
        [this, files](const std::string& name) {
          // Counts before delegating, so a read that finds no file is counted too.
          ++reads[name];
          return files(name);
        },
        ui::LayoutClassRegistry::shared());
  }
};

// Makes the screen and builds its whole view, which binds every outlet and action its
// layout names; returns the screen's state in one line.
template <typename Screen>
std::string build(ui::LayoutResources& resources, const char* resource) {
  auto screen = instantiateScreen<Screen>(resources, resource);
  // Calling view() is what loads the layout and binds the outlets; the caller only checks that the
  // resulting description is non-empty.
  return ui::compactDescription(*screen->view());
}

TEST_F(ScreenFactoryTest, EveryScreenOfBothResourcesBuildsFromItsLayout) {
  // One counting resource set is shared by all fourteen builds, so the read counts add up across
  // every screen of both files.
  auto resources = countingResources();
  // Each entry pairs a label for failure messages with a deferred build, so the screens are built
  // one at a time inside the loop.
  const std::vector<std::pair<const char*, std::function<std::string()>>> screens = {
      {"Landing", [&] { return build<LandingViewController>(resources, kMainLayout); }},
      {"Home", [&] { return build<HomeViewController>(resources, kMainLayout); }},
      {"Video", [&] { return build<VideoChooseViewController>(resources, kMainLayout); }},
      {"More", [&] { return build<MoreViewController>(resources, kMainLayout); }},
      {"AddChannel", [&] { return build<AddChannelViewController>(resources, kMainLayout); }},
      {"Search", [&] { return build<SearchViewController>(resources, kMainLayout); }},
      {"ChannelList", [&] { return build<ChannelListViewController>(resources, kMainLayout); }},
      {"Requests", [&] { return build<ChannelRequestStatusViewController>(resources, kMainLayout); }},
      {"CategorySelection", [&] { return build<CategorySelectionViewController>(resources, kMainLayout); }},
      {"Stickers", [&] { return build<StickerViewController>(resources, kStickerLayout); }},
      {"StickerDisplay", [&] { return build<StickerDisplayViewController>(resources, kStickerLayout); }},
      {"Package", [&] { return build<CustomStickersPackageViewController>(resources, kStickerLayout); }},
      {"Form", [&] { return build<StickerFormViewController>(resources, kStickerLayout); }},
      {"Confirmation", [&] { return build<StickerConfirmationViewController>(resources, kStickerLayout); }},
  };
  // The name is streamed into the failure message so an empty description points to the screen
  // that produced it.
  for (const auto& [name, make] : screens) EXPECT_FALSE(make().empty()) << name;
  // Fourteen screens, two files, each read once.
  EXPECT_EQ(reads, (std::map<std::string, int>{{"Main", 1}, {"Sticker", 1}}));
}

TEST_F(ScreenFactoryTest, HomeOutletsAndCellPrototypeAreBound) {
  // Uses the packaged resources from SetUp rather than a counting set.
  auto home = instantiateScreen<HomeViewController>(kMainLayout);
  // Called for its side effect: loading the view binds the outlets checked next.
  home->view();
  EXPECT_TRUE(home->tableView && home->searchField && home->bannerContainer && home->indicatorView);
  // An assertion rather than an expectation, because the constraint is dereferenced further down.
  ASSERT_TRUE(home->tableViewBottonConstraint);
  EXPECT_TRUE(home->bannerContainerHeightConstraint);
  // Dequeues by the identifier the layout gives the prototype; {0, 0} is the first row of the
  // first section.
  auto cell = home->tableView->dequeueReusableCell<CategoryCell>("CategoryCell", {0, 0});
  ASSERT_TRUE(cell);
  EXPECT_TRUE(cell->titleLabel && cell->countLabel && cell->iconImageView);

  // The bottom inset grows upwards: 50 points lift the list's end above the banner.
  auto& root = *home->view();
  // A nonzero top inset is applied before the first layout pass; only the bottoms are compared
  // afterwards.
  root.setSafeAreaInsets(ui::EdgeInsets{47, 0, 0, 0});
  root.layoutIfNeeded();
  // Baseline with the constraint at its layout value; for example, if this is 800, the list must
  // end at 750 once the constant is 50.
  const double fullBottom = home->tableView->frame().maxY();
  home->tableViewBottonConstraint->setConstant(50);
  root.layoutIfNeeded();
  EXPECT_EQ(home->tableView->frame().maxY(), fullBottom - 50);
  // The banner's bottom stays at the baseline, so the constant moves only the list's end.
  EXPECT_EQ(home->bannerContainer->frame().maxY(), fullBottom);
}

TEST_F(ScreenFactoryTest, PushedScreensGoBackOneScreenAnimated) {
  auto home = instantiateScreen<HomeViewController>(kMainLayout);
  // Home is the root, so the stack starts with one screen.
  auto navigation = ui::NavigationController::make(home);
  auto add = instantiateScreen<AddChannelViewController>(kMainLayout);
  navigation->pushViewController(add, true);
  auto requests = instantiateScreen<ChannelRequestStatusViewController>(kMainLayout);
  navigation->pushViewController(requests, true);
  // The back button is looked up by its layout identifier; the cast yields null, and the assertion
  // stops the test, if that view is not a Button.
  auto back = std::dynamic_pointer_cast<ui::Button>(requests->view()->findView("backButton"));
  ASSERT_TRUE(back);
  ui::deliverTap(*back);
  // Two screens remain (home and add), so one tap pops only the top screen and does not go back to
  // the root.
  EXPECT_EQ(navigation->viewControllers().size(), 2u);
  EXPECT_EQ(navigation->topViewController(), add);
  EXPECT_TRUE(navigation->lastTransition()->animated);
}

// A suite name ending in DeathTest makes gtest run these tests before others; each expected death
// runs in a child process.
TEST(ScreenFactoryDeathTest, MissingLayoutOrOtherTypeStopsWithTheTypeName) {
  // This is not a fixture test, so the packaged resources are installed here directly.
  apptest::usePackagedResources();
  struct Case {
    const char* file;
  };
  // Three cases: an empty screens table, an entry for MoreViewController whose class is
  // HomeViewController, and text that is not JSON; all must end with the same message naming the
  // requested type.
  const Case cases[] = {
      {R"({"screens": {}})"},
      {R"({"screens": {"MoreViewController": {"class": "HomeViewController", "view": {}}}})"},
      {R"(not json)"},
  };
  for (const Case& c : cases) {
    // Every requested file name gets the same text, so whatever layout lookup happens sees the
    // case's content.
    ui::LayoutResources resources([&](const std::string&) { return std::optional<std::string>(c.file); },
                                  ui::LayoutClassRegistry::shared());
    // The expected text is matched as a regular expression against the child process's standard
    // error.
    EXPECT_DEATH(instantiateScreen<MoreViewController>(resources, kMainLayout),
                 "Fatal error: Could not instantiate view controller MoreViewController\n")
        << c.file;
  }
}

}  // namespace
}  // namespace wrenfold
