/*
 * Tests for the Stickers tab: the pack list with its rows and preview icons, the modal grid of one
 * pack with image loading, the add-sticker link, and the button that starts a custom order. The
 * fixture puts a catalogue into the shared StickerManager and only then makes the list, because a
 * list keeps the packs it was created with. Hand-offs are recorded by the shared Application
 * instead of opened, and the "tg" scheme can be marked as handled or not. Both singletons outlive
 * a test, so TearDown resets the catalogue and the scheme for the next one.
 */
#include <gtest/gtest.h>

#include "app/Network/StickerManager.h"
#include "app/App/ScreenFactory.h"
#include "app/Cells/StickerDisplayCell.h"
#include "app/Cells/StickerPackCell.h"
#include "app/ViewControllers/Sticker/CustomStickersPackageViewController.h"
#include "app/ViewControllers/Sticker/StickerDisplayViewController.h"
#include "app/ViewControllers/Sticker/StickerViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/stickers/StickerTestSupport.h"
#include "tests/app/ui/AppResources.h"
#include "tests/support/MainLoop.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;
using stickertest::pack;

// The Stickers tab's stack in a window, over a catalogue set before the list is made.
struct StickerScreensTest : testsupport::MainQueueTest {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<StickerViewController> list;
  std::shared_ptr<ui::NavigationController> stack;

  void SetUp() override {
    MainQueueTest::SetUp();
    apptest::usePackagedResources();
    ui::Application::shared().clearHandOffs();
    // Every test starts with the scheme handled; the add-sticker cases switch it off where needed.
    ui::Application::shared().setSchemeHandled("tg", true);
  }
  void TearDown() override {
    StickerManager::shared().packages.clear();
    ui::Application::shared().setSchemeHandled("tg", true);
    MainQueueTest::TearDown();
  }
  // The catalogue must be set before the screen is made, since the list reads it only at creation.
  // Laying out the window makes the rows exist, so row() can return cells.
  void showList(std::vector<StickerPack> catalogue) {
    StickerManager::shared().packages = std::move(catalogue);
    list = instantiateScreen<StickerViewController>(kStickerLayout);
    stack = ui::NavigationController::make(list);
    window->setRootViewController(stack);
    window->layoutIfNeeded();
  }
  std::shared_ptr<StickerPackCell> row(size_t index) {
    return std::dynamic_pointer_cast<StickerPackCell>(list->tableView->cellForRow({0, index}));
  }
  // The pack opens modally rather than by a push, so it is looked for among presented screens. It
  // is laid out at once so its grid cells exist; the result is null when nothing was presented.
  std::shared_ptr<StickerDisplayViewController> openPack(size_t index) {
    list->tableView->userSelectedRow({0, index});
    auto display = std::dynamic_pointer_cast<StickerDisplayViewController>(list->presentedViewController());
    if (display) display->view()->layoutIfNeeded();
    return display;
  }
  std::vector<std::string> handOffs() {
    std::vector<std::string> addresses;
    for (const auto& handOff : ui::Application::shared().handOffs()) addresses.push_back(handOff.address);
    return addresses;
  }
};

// A pack added after the list was made does not appear in it; only a list made afterwards has all
// three.
TEST_F(StickerScreensTest, TheListKeepsTheCatalogueOfItsCreation) {
  showList({pack("Utya the Duck", "UtyaDuck", "utyaduck", 12), pack("Mr. Cat", "MrCat", "mrcat", 1)});
  StickerManager::shared().packages.push_back(pack("Late", "Late", "late", 3));

  EXPECT_EQ(list->title(), "Stickers");
  ASSERT_EQ(list->tableView->numberOfRows(0), 2u);
  // Every row is 140 points tall; the second row is checked as an example.
  EXPECT_EQ(list->tableView->rectForRow({0, 1}).height, 140);
  EXPECT_EQ(row(0)->titleLabel->text(), "Utya the Duck");
  EXPECT_EQ(row(1)->titleLabel->text(), "Mr. Cat");

  // A list made later sees the later catalogue.
  EXPECT_EQ(instantiateScreen<StickerViewController>(kStickerLayout)->packs.size(), 3u);
}

TEST_F(StickerScreensTest, AnEmptyCatalogueGivesAnEmptyTable) {
  showList({});
  EXPECT_EQ(list->tableView->numberOfRows(0), 0u);
  EXPECT_TRUE(list->tableView->visibleCells().empty());
}

// The label never switches to a singular form: a count of 1 reads "1 Stickers".
TEST_F(StickerScreensTest, NumberOfStickersUsesOneWordForEveryCount) {
  const std::pair<size_t, const char*> cases[] = {{0, "0 Stickers"}, {1, "1 Stickers"}, {12, "12 Stickers"}};
  std::vector<StickerPack> catalogue;
  for (const auto& [count, text] : cases) catalogue.push_back(pack("P", "p", "p", count));
  showList(catalogue);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(row(i)->numberOfStickersLabel->text(), cases[i].second);
  }
}

// Each pack's preview shows four slots, filled from the packaged image named by each sticker's
// uuid. An unknown uuid gives "none", and so does a slot past the pack's stickers.
TEST_F(StickerScreensTest, PreviewsShowPackagedImagesByUuidAndLeaveTheRestEmpty) {
  auto mixed = pack("Mixed", "Mixed", "utyaduck", 0);
  mixed.stickers = {{"utyaduck-01", "", "", ""}, {"no-such-drawing", "", "", ""}, {"mrcat-05", "", "", ""}};
  // A reused cell that showed a full pack must not keep its pictures for a shorter one.
  showList({pack("Full", "Full", "utyaduck", 12), mixed, pack("Empty", "Empty", "none", 0)});
  const std::vector<std::vector<std::string>> expected = {
      {"asset:utyaduck-01", "asset:utyaduck-02", "asset:utyaduck-03", "asset:utyaduck-04"},
      {"asset:utyaduck-01", "none", "asset:mrcat-05", "none"},
      {"none", "none", "none", "none"},
  };
  // One cell is reconfigured with all three packs in turn. The mixed and empty packs therefore
  // prove that configure clears images left over from a longer pack.
  auto cell = row(0);
  for (size_t i = 0; i < expected.size(); ++i) {
    cell->configure(list->packs[i]);
    std::vector<std::string> shown;
    for (const auto& preview : cell->stickerIconImageView.objects()) shown.push_back(preview->image().description());
    EXPECT_EQ(shown, expected[i]) << list->packs[i].title;
  }
  EXPECT_EQ(cell->downloadIcon->image().description(), "symbol:arrow.down.circle@appBlue");
}

// The list asks the whole stack to present the pack, so the presenting screen is the navigation
// controller. The tapped row is deselected with animation.
TEST_F(StickerScreensTest, ARowOpensItsPackModallyAndDeselects) {
  showList({pack("Utya the Duck", "UtyaDuck", "utyaduck", 12), pack("Hot Cherry", "HotCherry", "hotcherry", 6)});
  auto display = openPack(1);
  ASSERT_TRUE(display);
  EXPECT_EQ(display->stickerPack, list->packs[1]);
  EXPECT_EQ(display->presentingViewController(), stack);
  EXPECT_TRUE(*list->lastTransitionAnimated());
  auto selection = list->tableView->lastSelectionChange();
  ASSERT_TRUE(selection);
  EXPECT_FALSE(selection->selected);
  EXPECT_TRUE(selection->animated);
  EXPECT_EQ(selection->indexPath, (ui::IndexPath{0, 1}));

  EXPECT_EQ(display->titleLabel->text(), "Hot Cherry");
  EXPECT_EQ(display->addButton->title(), "Add Sticker");
  EXPECT_EQ(display->addButton->cornerRadius(), 20);
  EXPECT_TRUE(display->addButton->clipsToBounds());

  // The close button dismisses the modal, leaving nothing presented over the list.
  display->closeButton->sendActions(ui::ControlEvent::PrimaryAction);
  EXPECT_FALSE(list->presentedViewController());
}

TEST_F(StickerScreensTest, TheGridHasThreeSquaresToARow) {
  // Three squares share the width with two 10-point gaps: (380−20)/3 = 120 and (320−20)/3 = 100.
  // Widths of 20 or less give 0 rather than a negative side.
  for (const auto& [width, side] : std::vector<std::pair<double, double>>{{380, 120}, {320, 100}, {20, 0}, {0, 0}}) {
    EXPECT_DOUBLE_EQ(StickerDisplayViewController::itemSide(width), side) << width;
  }
  showList({pack("Utya the Duck", "UtyaDuck", "utyaduck", 12)});
  auto display = openPack(0);
  ASSERT_TRUE(display);
  auto& grid = *display->collectionView;
  ASSERT_EQ(grid.frame().width, 380);
  EXPECT_EQ(grid.numberOfItems(0), 12u);
  const std::vector<std::pair<size_t, ui::Rect>> frames = {
      {0, {0, 0, 120, 120}}, {2, {260, 0, 120, 120}}, {3, {0, 130, 120, 120}}, {11, {260, 390, 120, 120}}};
  // Positions step by side plus gap: item 2 is at x = 2×130 = 260, item 3 starts the second row at
  // y = 130, and item 11 is at x 260, y 390.
  for (const auto& [item, frame] : frames) EXPECT_EQ(grid.frameForItem({0, item}), frame) << item;
}

TEST_F(StickerScreensTest, GridCellsLoadTheStickerImageOverTheSmileyPlaceholder) {
  auto display = instantiateScreen<StickerDisplayViewController>(kStickerLayout);
  display->stickerPack = pack("Two", "Two", "two", 2);
  display->stickerPack->stickers[0].url = "https://stickers.example/two/01.webp";
  display->stickerPack->stickers[1].url = "not an address";
  std::vector<std::pair<std::string, platform::web::ImageLoader::Delivery>> fetches;
  // Captures each fetch's address and delivery callback instead of loading, so the test decides
  // when an image arrives.
  display->imageFetch = [&](const std::string& address, platform::web::ImageLoader::Delivery deliver) {
    fetches.emplace_back(address, std::move(deliver));
  };
  window->setRootViewController(display);
  window->layoutIfNeeded();
  auto first = std::dynamic_pointer_cast<StickerDisplayCell>(display->collectionView->cellForItem({0, 0}));
  auto second = std::dynamic_pointer_cast<StickerDisplayCell>(display->collectionView->cellForItem({0, 1}));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->imageView->image().description(), "symbol:smiley.fill");
  ASSERT_EQ(fetches.size(), 1u);  // the text that is not an address is never fetched
  EXPECT_EQ(fetches[0].first, "https://stickers.example/two/01.webp");
  // Delivering the data for the first address replaces only the first cell's placeholder. The
  // second cell, whose text was never fetched, keeps the smiley.
  fetches[0].second(std::make_shared<const platform::web::ImageData>(
      platform::web::ImageData{fetches[0].first, "image/webp", "RIFF"}));
  EXPECT_EQ(first->imageView->image().description(), "loaded:https://stickers.example/two/01.webp");
  EXPECT_EQ(second->imageView->image().description(), "symbol:smiley.fill");
}

// Add Sticker opens the Telegram add-stickers link only when the "tg" scheme is handled; otherwise
// it does nothing and shows no message.
TEST_F(StickerScreensTest, AddStickerOpensTheLinkOnlyWhenSomeApplicationTakesIt) {
  struct Case {
    std::string username;
    bool telegramInstalled;
    std::vector<std::string> opened;
  };
  // The username is percent-encoded into the one "set" parameter, so "&", "=", "#" and spaces
  // cannot start new parameters. An empty username still gives a link with an empty value.
  const Case cases[] = {
      {"Utya_Duck_2024", true, {"tg://addstickers?set=Utya_Duck_2024"}},
      {"Utya_Duck_2024", false, {}},
      // Names can only ever fill the one parameter.
      {"cats&set=dogs#top", true, {"tg://addstickers?set=cats%26set%3Ddogs%23top"}},
      {"two words", true, {"tg://addstickers?set=two%20words"}},
      {"", true, {"tg://addstickers?set="}},
  };
  for (const Case& c : cases) {
    showList({pack("Pack", c.username, "p", 3)});
    ui::Application::shared().clearHandOffs();
    ui::Application::shared().setSchemeHandled("tg", c.telegramInstalled);
    auto display = openPack(0);
    ASSERT_TRUE(display);
    display->addButton->sendActions(ui::ControlEvent::PrimaryAction);
    EXPECT_EQ(handOffs(), c.opened) << c.username;
    EXPECT_EQ(list->presentedViewController(), display) << "no message is shown";
  }
}

// The custom order button pushes the package choice onto the tab's stack, animated, even when the
// catalogue is empty.
TEST_F(StickerScreensTest, TheCustomOrderButtonPushesThePackageChoice) {
  showList({});
  list->customStickersButton->sendActions(ui::ControlEvent::PrimaryAction);
  ASSERT_EQ(stack->viewControllers().size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<CustomStickersPackageViewController>(stack->topViewController()));
  EXPECT_TRUE(stack->lastTransition()->animated);
}

}  // namespace
}  // namespace wrenfold
