/*
 * Screen tests for the Home controller over a directory of five channels and three categories,
 * served by test services whose reads can be held and released. Most cases show a fresh controller
 * and drain the main queue. They then check the loading indicator, the ordered and counted
 * category rows, the screens pushed for Channel list, Search and Add Channel, and how the search
 * field and header look. The death test builds its own services outside the fixture and expects
 * the controller to stop when a category row gets a cell of another class.
 */
#include <gtest/gtest.h>


#include "app/Cells/CategoryCell.h"
#include "app/ViewControllers/Channel/AddChannelViewController.h"
#include "app/ViewControllers/Channel/ChannelListViewController.h"
#include "app/ViewControllers/Channel/HeaderView.h"
#include "app/ViewControllers/Channel/HomeViewController.h"
#include "app/ViewControllers/Channel/SearchViewController.h"
#include "app/App/ScreenFactory.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "tests/app/directory/DirectoryScreens.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

// "tech" holds two channels; "Tech" (other case) and "gone" name no category.
const char* kDirectory = R"({
  "categories": {
    "tech": {"title":"Tech","icon":"not an address","subtitle":"s","timestamp":1,"order":2},
    "news": {"title":"News","icon":"","subtitle":"s","timestamp":1,"order":1},
    "empty": {"title":"Empty","icon":"ftp ://no address","subtitle":"s","timestamp":1,"order":3}
  },
  "channels": {
    "c1": {"username":"a","categoryId":"tech","origin":"o","shareLink":"l1","terms":["Alpha"],"timestamp":1,"order":5},
    "c2": {"username":"b","categoryId":"news","origin":"o","shareLink":"l2","terms":["Beta"],"timestamp":1,"order":1},
    "c3": {"username":"c","categoryId":"tech","origin":"o","shareLink":"l3","terms":["Gamma"],"timestamp":1,"order":2},
    "c4": {"username":"d","categoryId":"gone","origin":"o","shareLink":"l4","terms":["Delta"],"timestamp":1,"order":3},
    "c5": {"username":"e","categoryId":"Tech","origin":"o","shareLink":"l5","terms":["Epsilon"],"timestamp":1,"order":4}
  }
})";

// Every test gets a HomeViewController from the main layout, already wired to a model over
// kDirectory but not yet shown, so each test decides when to show it and when reads answer.
class HomeScreenTest : public directorytest::DirectoryScreenTest {
 protected:
  void SetUp() override {
    DirectoryScreenTest::SetUp();
    model_ = &modelOver(kDirectory);
    home_ = instantiateScreen<HomeViewController>(kMainLayout);
    home_->viewModel = model_;
  }

  // "title count icon" for each row on screen.
  std::vector<std::string> shownCategories() {
    std::vector<std::string> rows;
    for (const auto& cell : home_->tableView->visibleCells()) {
      // A cell that fails the cast is recorded, not skipped, so a wrong cell class shows up as a
      // mismatched row instead of a shorter list.
      auto row = std::dynamic_pointer_cast<CategoryCell>(cell);
      rows.push_back(row ? row->titleLabel->text() + " " + row->countLabel->text() + " " +
                               row->iconImageView->image().description()
                         : "(not a CategoryCell)");
    }
    return rows;
  }
  // Loading and listed need the indicator and the table in opposite visibility, so a screen
  // showing both, or neither, is in neither state.
  bool loading() const { return !home_->indicatorView->isHidden() && home_->tableView->isHidden(); }
  bool listed() const { return home_->indicatorView->isHidden() && !home_->tableView->isHidden(); }

  AppViewModel* model_ = nullptr;
  std::shared_ptr<HomeViewController> home_;
};

TEST_F(HomeScreenTest, ShowsTheIndicatorUntilTheDirectoryHasLoadedThenTheCountedCategories) {
  // Holding the channels read keeps the directory unloaded, so the first checks see the screen
  // before any data arrives.
  services().faulty->holdReadsAt({"channels"});
  auto stack = show(home_);
  testsupport::drainMain();
  EXPECT_TRUE(loading());
  EXPECT_TRUE(home_->indicatorView->isAnimating());
  EXPECT_FALSE(home_->searchIndex);

  services().faulty->releaseHeldReads();
  testsupport::drainMain();
  ASSERT_TRUE(listed());
  // Rows follow each category's order field (News 1, Tech 2, Empty 3). Tech counts only c1 and c3,
  // because c5's "Tech" differs in case and c4's "gone" names no category. Every icon, whether
  // empty or not an address, shows the circle symbol.
  EXPECT_EQ(shownCategories(), (std::vector<std::string>{"News 1 symbol:circle.fill", "Tech 2 symbol:circle.fill",
                                                         "Empty 0 symbol:circle.fill"}));
  EXPECT_EQ(home_->tableView->rectForRow({0, 1}).height, 70);
  ASSERT_TRUE(home_->tableView->tableFooterView());
  ASSERT_TRUE(home_->searchIndex);
  EXPECT_TRUE(home_->searchIndex->isBuiltFrom(model_->channels));

  // Counts are taken afresh each time a row is configured.
  std::vector<Channel> withLate = model_->channels.copies();
  // A channel added to "empty" after loading, followed by a reload, must raise the third row's
  // count from 0 to 1.
  withLate.push_back(directorytest::channel("late", "empty", {"Late"}, 9));
  model_->channels = std::move(withLate);
  home_->tableView->reloadData();
  EXPECT_EQ(shownCategories()[2], "Empty 1 symbol:circle.fill");
}

TEST_F(HomeScreenTest, ALoadThatNeverAnswersKeepsTheIndicator) {
  // Here the categories read never answers while the channels read does, so the screen must keep
  // waiting for both.
  services().faulty->holdReadsAt({"categories"});
  show(home_);
  testsupport::drainMain();
  EXPECT_TRUE(loading());
  EXPECT_EQ(model_->channels.size(), 5u) << "the channels answered, the categories did not";
}

TEST_F(HomeScreenTest, ALoadThatAnswersAfterTheScreenHasGoneIsDropped) {
  services().faulty->holdReadsAt({"channels"});
  // Asking for the view without showing it. The screen is then released before the held read
  // answers, and the model must still end up with all three categories.
  home_->view();
  std::weak_ptr<HomeViewController> gone = home_;
  home_.reset();
  ASSERT_TRUE(gone.expired());
  services().faulty->releaseHeldReads();
  testsupport::drainMain();
  EXPECT_EQ(model_->categories.size(), 3u);
}

TEST_F(HomeScreenTest, ARowOpensItsCategorysChannelList) {
  auto stack = show(home_);
  testsupport::drainMain();
  // Row {0, 2} is Empty, the last category by order, chosen so the pushed list has no channels.
  ui::deliverTap(*home_->tableView->cellForRow({0, 2}));
  auto list = std::dynamic_pointer_cast<ChannelListViewController>(stack->topViewController());
  ASSERT_TRUE(list);
  EXPECT_TRUE(stack->lastTransition()->animated);
  EXPECT_EQ(list->category->id, "empty");
  EXPECT_EQ(list->viewModel, model_);
  EXPECT_EQ(list->titleLabel->text(), "Empty");
  EXPECT_EQ(list->tableView->numberOfRows(0), 0u);
  // The tapped row must be deselected once the list is pushed.
  EXPECT_EQ(home_->tableView->lastSelectionChange()->selected, false);
}

TEST_F(HomeScreenTest, TheSearchFieldOpensSearchWithoutAKeyboardOnHome) {
  services().faulty->holdReadsAt({"channels"});
  auto stack = show(home_);
  testsupport::drainMain();

  // Before the directory has loaded the field still leads to Search, without an index.
  ui::deliverTap(*home_->searchField);
  auto early = std::dynamic_pointer_cast<SearchViewController>(stack->topViewController());
  ASSERT_TRUE(early);
  EXPECT_FALSE(home_->searchField->isFirstResponder());
  EXPECT_EQ(early->viewModel, model_);
  EXPECT_FALSE(early->searchIndex);
  // Popped without animation, so the stack is back on Home at once for the second tap.
  stack->popViewController(false);

  services().faulty->releaseHeldReads();
  testsupport::drainMain();
  ui::deliverTap(*home_->searchField);
  auto search = std::dynamic_pointer_cast<SearchViewController>(stack->topViewController());
  ASSERT_TRUE(search);
  // Each tap pushes a new Search screen, and the second one shares the index Home built instead of
  // building its own.
  EXPECT_NE(search, early);
  EXPECT_EQ(search->searchIndex, home_->searchIndex);
  EXPECT_FALSE(home_->searchField->isFirstResponder());
  EXPECT_TRUE(search->searchField->isFirstResponder());
  // The index is the one of the loaded list: "Delta" (a channel of no category) is found.
  search->searchField->userEditedText("Del");
  search->searchField->userPressedReturn();
  // c4 belongs to the "gone" category, which Home never lists, yet search still reaches it.
  EXPECT_EQ(directorytest::usernamesOf(search->channels), (std::vector<std::string>{"d"}));
}

TEST_F(HomeScreenTest, TheSearchFieldCarriesATintedMagnifyingGlass) {
  show(home_);
  auto decoration = home_->searchField->leftView();
  ASSERT_TRUE(decoration);
  EXPECT_EQ(home_->searchField->leftViewMode(), ui::TextFieldViewMode::Always);
  // The 40 by 40 left view must centre its glass at (20, 20). This is checked from the frame's
  // midpoint, so the glass may have any size.
  EXPECT_EQ(decoration->frame().width, 40);
  EXPECT_EQ(decoration->frame().height, 40);
  ASSERT_EQ(decoration->subviews().size(), 1u);
  auto glass = std::dynamic_pointer_cast<ui::ImageView>(decoration->subviews()[0]);
  ASSERT_TRUE(glass);
  EXPECT_EQ(glass->image().description(), "symbol:magnifyingglass@appBlue");
  const ui::Rect frame = glass->frame();
  EXPECT_EQ(frame.x + frame.width / 2, 20);
  EXPECT_EQ(frame.y + frame.height / 2, 20);
}

TEST_F(HomeScreenTest, TheHeaderRoundsOnlyItsBottomLeftCorner) {
  show(home_);
  auto header = std::dynamic_pointer_cast<HeaderView>(home_->view()->findView("header"));
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->clipsToBounds());
  EXPECT_EQ(header->cornerRadius(), 50);
  // A 50 point radius on the bottom-left corner only, with clipping, so the content is cut to that
  // corner.
  EXPECT_EQ(header->roundedCorners(), ui::View::kBottomLeft);
}

TEST_F(HomeScreenTest, TheAddButtonOpensAddChannel) {
  auto stack = show(home_);
  auto add = std::dynamic_pointer_cast<ui::Button>(home_->view()->findView("addButton"));
  ASSERT_TRUE(add);
  ui::deliverTap(*add);
  EXPECT_TRUE(std::dynamic_pointer_cast<AddChannelViewController>(stack->topViewController()));
  EXPECT_TRUE(stack->lastTransition()->animated);
}

// This test runs without the fixture, so the statement inside the death block sets up its own
// resources, services, network, model and window.
TEST(HomeDeathTest, ACategoryRowCellOfAnotherClassStops) {
  // Registering a plain TableViewCell under the CategoryCell identifier hands the controller a
  // cell of another class. Asking for visible cells forces rows to be configured, and the output
  // must name the HomeViewController check that stops.
  EXPECT_DEATH(
      {
        apptest::usePackagedResources();
        testsupport::MemoryServices services(kDirectory);
        NetworkHandler network(services.set);
        AppViewModel model(network);
        auto home = instantiateScreen<HomeViewController>(kMainLayout);
        home->viewModel = &model;
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(home);
        home->tableView->registerCell("CategoryCell", [] { return std::make_shared<ui::TableViewCell>(); });
        testsupport::drainMain();
        home->tableView->visibleCells();
      },
      "Wrenfold/HomeViewController:155");
}

}  // namespace
}  // namespace wrenfold
