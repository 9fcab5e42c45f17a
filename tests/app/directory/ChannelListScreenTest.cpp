/*
 * Tests the channel list screen for one category: which channels it lists, when it requests their
 * details, and what a tap opens. It also checks how a row shows a record, a loading state or a
 * failure. A fake fetch records each request's link and order and holds its completion until the
 * test answers or fails it. The main queue is then drained, so each step's effect on rows, the
 * shared cache and the screen's in-flight list can be checked. The fixture's model holds twenty
 * "tech" channels with orders 0 to 190, with one "news" channel placed after the fourth.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/ViewControllers/Channel/ChannelListViewController.h"
#include "app/App/ScreenFactory.h"
#include "platform/web/Url.h"
#include "tests/app/directory/DirectoryScreens.h"

namespace wrenfold {
namespace {

using directorytest::channel;
using directorytest::FakeFetch;
using directorytest::info;
using directorytest::shownRows;
using directorytest::withLink;

std::string loadingRow(const std::string& username) {
  return "Loading... | @" + username + " | Loading... | symbol:cube.box.fill";
}
// A row whose channel is gone (its page names no channel, or answered 404).
std::string goneRow(const std::string& username) {
  return username + " | @" + username + " | Channel details not available, \nit may be removed | symbol:cube.box.fill";
}
// A row whose page could not be read for any other reason.
std::string notLoadedRow(const std::string& username) {
  return username + " | @" + username + " | Channel details can't be loaded right now | symbol:cube.box.fill";
}

Category category(std::string id, std::string title) {
  Category c;
  c.id = std::move(id);
  c.title = std::move(title);
  return c;
}

class ChannelListScreenTest : public directorytest::DirectoryScreenTest {
 protected:
  void SetUp() override {
    DirectoryScreenTest::SetUp();
    model_ = &modelOver("{}");
    // Twenty channels of "tech" and one of another category between them.
    std::vector<Channel> records;
    for (int i = 0; i < 20; ++i) {
      // Eight bytes hold "chNN" and its terminator, giving ids ch00 to ch19.
      char id[8];
      std::snprintf(id, sizeof id, "ch%02d", i);
      // The order is i*10, so ch03's order is 30.
      records.push_back(channel(id, "tech", {id}, i * 10));
      // Order 35 falls between ch03 and ch04, but this channel's category is "news", so the tech
      // list must skip it.
      if (i == 3) records.push_back(channel("other", "news", {"other"}, 35));
    }
    model_->channels = std::move(records);
  }

  std::shared_ptr<ChannelListViewController> makeList(std::optional<Category> shown, FakeFetch& fetch) {
    auto list = instantiateScreen<ChannelListViewController>(kMainLayout);
    list->viewModel = model_;
    list->category = std::move(shown);
    // Swaps in the fake, so no request reaches the network.
    list->channelInfoFetch = fetch.function();
    return list;
  }
  std::vector<std::string> linksOfRows(const ChannelListViewController& list, size_t first, size_t last) {
    std::vector<std::string> links;
    // Both ends are inclusive: rows 0 to 7 give eight links.
    for (size_t row = first; row <= last; ++row) links.push_back(list.channels[row].shareLink);
    return links;
  }

  AppViewModel* model_ = nullptr;
  FakeFetch fetch_;
};

TEST_F(ChannelListScreenTest, ListsTheCategorysChannelsUnderItsTitle) {
  struct Case {
    std::optional<Category> shown;
    std::string title;
    size_t rows;
  };
  const Case cases[] = {
      {category("tech", "Technology"), "Technology", 20},
      {category("empty", "Nothing here"), "Nothing here", 0},
      {std::nullopt, "List", 0},
  };
  for (const Case& c : cases) {
    FakeFetch fetch;
    auto list = makeList(c.shown, fetch);
    show(list);
    EXPECT_EQ(list->titleLabel->text(), c.title);
    EXPECT_EQ(list->tableView->numberOfRows(0), c.rows) << c.title;
    // Only visible rows are requested, and never more requests than there are rows.
    EXPECT_EQ(fetch.requests.size(), std::min<size_t>(c.rows, list->tableView->indexPathsForVisibleRows().size()))
        << c.title;
  }
}

TEST_F(ChannelListScreenTest, OnlyRowsOnScreenAreRequestedAndOnlyOnceScrollingStops) {
  auto list = makeList(category("tech", "Tech"), fetch_);
  show(list);
  EXPECT_EQ(directorytest::usernamesOf(list->channels).front(), "ch00");
  EXPECT_EQ(list->tableView->rectForRow({0, 5}).height, 100);
  const auto visible = list->tableView->indexPathsForVisibleRows();
  // 703 / 100 gives seven full rows and a partial eighth, so eight rows count as visible.
  ASSERT_EQ(visible.size(), 8u) << "rows of 100 points in the list's 703";
  EXPECT_EQ(fetch_.requestedLinks(), linksOfRows(*list, 0, 7));
  // The fourth request is ch03's, with order 30.
  EXPECT_EQ(fetch_.requests[3].second, 30) << "each channel's order goes with its link";
  EXPECT_EQ(shownRows(*list).front(), loadingRow("ch00"));

  // Each step: what the user did, and the links requested because of it.
  struct Step {
    const char* what;
    std::function<void(platform::ui::ScrollView&)> act;
    std::vector<std::string> requested;
  };
  auto& table = *list->tableView;
  // A drag that keeps moving requests nothing until deceleration ends, at offset 800, which shows
  // rows 8 to 15. At 1300, rows 13 to 19 show; 13 to 15 are already in flight, so only 16 to 19
  // are requested. Back at 0, every visible row is already in flight.
  const std::vector<Step> steps = {
      {"a drag that keeps moving", [](auto& s) { s.userEndedDragging({0, 600}, true); }, {}},
      {"the movement ends", [](auto& s) { s.userEndedDecelerating({0, 800}); }, linksOfRows(*list, 8, 15)},
      {"a drag that stops at once", [](auto& s) { s.userEndedDragging({0, 1300}, false); }, linksOfRows(*list, 16, 19)},
      {"back to rows in flight", [](auto& s) { s.userEndedDragging({0, 0}, false); }, {}},
  };
  for (const Step& step : steps) {
    const size_t before = fetch_.requests.size();
    step.act(table);
    const auto links = fetch_.requestedLinks();
    EXPECT_EQ(std::vector<std::string>(links.begin() + static_cast<std::ptrdiff_t>(before), links.end()), step.requested)
        << step.what;
  }
  // All twenty channels have been requested once each.
  EXPECT_EQ(list->currentRequests.size(), 20u);
}

TEST_F(ChannelListScreenTest, ARecordIsCachedAndItsRowShowsItAndNothingIsRequestedAgain) {
  auto list = makeList(category("tech", "Tech"), fetch_);
  show(list);
  const std::string link = list->channels[1].shareLink;
  ASSERT_TRUE(fetch_.answer(link, info(link, "Channel One", "1 234 subscribers")));

  EXPECT_EQ(StoreCache::shared().cache.at(link).title, "Channel One");
  // The answered link leaves the in-flight list.
  EXPECT_EQ(std::count(list->currentRequests.begin(), list->currentRequests.end(), link), 0);
  EXPECT_EQ(shownRows(*list)[1], "Channel One | @ch01 | 1 234 subscribers | symbol:cube.box.fill");
  // Only the answered row is reloaded, with automatic animation.
  EXPECT_EQ(list->tableView->lastRowAnimation(), platform::ui::RowAnimation::Automatic);

  const size_t before = fetch_.requests.size();
  // Scrolling back to the top rechecks the visible rows: row 1 is cached and the others are in
  // flight.
  list->tableView->userEndedDragging({0, 0}, false);
  EXPECT_EQ(fetch_.requests.size(), before) << "cached and in-flight rows are not requested again";
}

TEST_F(ChannelListScreenTest, AFailedRowShowsItsUsernameAndWhetherTheChannelIsGone) {
  using Kind = ChannelInfoFailure::Kind;
  struct Case {
    ChannelInfoFailure failure;
    bool gone;
  };
  // Only NoTitle and 404 count as gone. A 500, a timeout, a body that is too large, text that is
  // not UTF-8 and a page that is too deep all show as not loaded.
  const Case cases[] = {
      {directorytest::noTitle(), true},
      {directorytest::status(404), true},
      {directorytest::offline(), false},
      {directorytest::status(500), false},
      {{Kind::TimedOut, 0, "Timeout was reached"}, false},
      {{Kind::TooLarge, 0, "body larger than 8388608 bytes"}, false},
      {{Kind::NotUtf8, 0, {}}, false},
      {{Kind::TooDeep, 0, {}}, false},
  };
  auto list = makeList(category("tech", "Tech"), fetch_);
  show(list);
  std::vector<std::string> expected;
  // The eight cases fall on rows 0 to 7, all of them visible.
  for (size_t row = 0; row < std::size(cases); ++row) {
    ASSERT_TRUE(fetch_.fail(list->channels[row].shareLink, cases[row].failure));
    const std::string username = list->channels[row].username;
    expected.push_back(cases[row].gone ? goneRow(username) : notLoadedRow(username));
  }
  EXPECT_EQ(shownRows(*list), expected);
}

TEST_F(ChannelListScreenTest, AFailedLinkIsNotAskedAgainButANewScreenAsksAgain) {
  auto list = makeList(category("tech", "Tech"), fetch_);
  auto stack = show(list);
  const std::string link = list->channels[2].shareLink;
  ASSERT_TRUE(fetch_.fail(link, directorytest::offline()));
  EXPECT_EQ(shownRows(*list)[2], notLoadedRow("ch02"));
  EXPECT_EQ(std::count(list->currentRequests.begin(), list->currentRequests.end(), link), 1)
      << "a failed link stays in flight for this screen";
  EXPECT_TRUE(StoreCache::shared().cache.empty());

  list->tableView->userEndedDragging({0, 0}, false);
  // ch02's order is 20; the pair appearing once shows the drag did not request it again.
  EXPECT_EQ(std::count(fetch_.requests.begin(), fetch_.requests.end(), std::pair<std::string, int64_t>{link, 20}), 1);

  // A new screen for the category asks again and shows the loading texts meanwhile.
  FakeFetch again;
  // A new screen with its own fake starts with an empty in-flight list, so it requests its visible
  // rows again.
  auto second = makeList(category("tech", "Tech"), again);
  stack->pushViewController(second, true);
  EXPECT_EQ(again.requestedLinks(), linksOfRows(*second, 0, 7));
  EXPECT_EQ(shownRows(*second)[2], loadingRow("ch02"));
}

TEST_F(ChannelListScreenTest, CachedChannelsShowAtOnceWithoutARequest) {
  for (const Channel& c : model_->channels) {
    StoreCache::shared().cache[c.shareLink] = info(c.shareLink, "Title " + c.id, c.id + " members");
  }
  auto list = makeList(category("tech", "Tech"), fetch_);
  show(list);
  EXPECT_TRUE(fetch_.requests.empty());
  EXPECT_EQ(shownRows(*list)[0], "Title ch00 | @ch00 | ch00 members | symbol:cube.box.fill");
  EXPECT_EQ(shownRows(*list)[7], "Title ch07 | @ch07 | ch07 members | symbol:cube.box.fill");
}

TEST_F(ChannelListScreenTest, TwoRowsWithOneLinkAreBothRequestedAndOnlyTheFirstIsReloaded) {
  const std::string shared = "https://t.me/both";
  model_->channels = {withLink(channel("first", "tech", {"a"}, 1), shared),
                      withLink(channel("second", "tech", {"b"}, 2), shared)};
  auto list = makeList(category("tech", "Tech"), fetch_);
  show(list);
  // Each row sends its own request, even when both rows share a link.
  EXPECT_EQ(fetch_.requestedLinks(), (std::vector<std::string>{shared, shared}));

  ASSERT_TRUE(fetch_.answer(shared, info(shared, "Both", "2 members")));
  // The answer goes to the oldest pending request, the first row's. Only that row is reloaded, and
  // the second stays in loading. The username "both" comes from the record's link.
  EXPECT_EQ(shownRows(*list), (std::vector<std::string>{"Both | @both | 2 members | symbol:cube.box.fill",
                                                         loadingRow("second")}));
  // Both occurrences leave the in-flight list, even though the second request is still pending in
  // the fake.
  EXPECT_TRUE(list->currentRequests.empty()) << "every occurrence of the link leaves";
}

TEST_F(ChannelListScreenTest, TwoRowsWithALinkThatFailedBothSayWhyItsLatestFailureSays) {
  const std::string shared = "https://t.me/both";
  model_->channels = {withLink(channel("first", "tech", {"a"}, 1), shared),
                      withLink(channel("second", "tech", {"b"}, 2), shared)};
  auto list = makeList(category("tech", "Tech"), fetch_);
  show(list);

  // Each failure updates both rows, and the latest failure decides what they show.
  ASSERT_TRUE(fetch_.fail(shared, directorytest::offline()));
  EXPECT_EQ(shownRows(*list), (std::vector<std::string>{notLoadedRow("first"), notLoadedRow("second")}));
  ASSERT_TRUE(fetch_.fail(shared, directorytest::noTitle()));
  EXPECT_EQ(shownRows(*list), (std::vector<std::string>{goneRow("first"), goneRow("second")}));
}

// Rows are named by their channel's key, so that a tap aimed at a row its details just
// redrew still finds the row while it shows the same channel.
TEST_F(ChannelListScreenTest, RowsAreNamedByTheirChannelsKey) {
  auto list = makeList(category("tech", "Tech"), fetch_);
  show(list);
  EXPECT_EQ(list->tableView->itemIdentifier({0, 0}), "ch00");
  EXPECT_EQ(list->tableView->itemIdentifier({0, 19}), "ch19");
  // A row past the last channel has no identifier.
  EXPECT_EQ(list->tableView->itemIdentifier({0, 20}), std::nullopt);
}

TEST_F(ChannelListScreenTest, ACompletionAfterTheScreenHasGoneDoesNothing) {
  // A plain controller at the bottom of the stack lets the list be pushed and then popped.
  auto stack = show(std::make_shared<platform::ui::ViewController>());
  auto list = makeList(category("tech", "Tech"), fetch_);
  stack->pushViewController(list, true);
  ASSERT_EQ(fetch_.requests.size(), 8u);
  std::weak_ptr<ChannelListViewController> gone = list;
  list.reset();
  platform::ui::deliverTap(*gone.lock()->view()->findView("backButton"));
  // The fake still holds the screen's completions, so the expiry shows they do not keep the screen
  // alive.
  ASSERT_TRUE(gone.expired());

  const std::string link = "https://t.me/ch00";
  ASSERT_TRUE(fetch_.answer(link, info(link, "Late", "1")));
  ASSERT_TRUE(fetch_.fail("https://t.me/ch01", directorytest::offline()));
  // Late completions do nothing, so even the answered record is not cached.
  EXPECT_TRUE(StoreCache::shared().cache.empty());
}

TEST_F(ChannelListScreenTest, ATapOpensTheChannelInTelegram) {
  struct Case {
    std::string username;
    std::string link;
  };
  // The username is percent-encoded into the domain value. So &, =, #, space, / and non-ASCII
  // bytes cannot add parameters, a fragment or a path.
  const Case cases[] = {
      {"durov", "tg://resolve?domain=durov"},
      {"Crypto_News-1", "tg://resolve?domain=Crypto_News-1"},
      // A stored username can only ever name the domain.
      {"x&start=evil#frag", "tg://resolve?domain=x%26start%3Devil%23frag"},
      {"a b/c", "tg://resolve?domain=a%20b%2Fc"},
      {"\xC3\xA9t\xC3\xA9", "tg://resolve?domain=%C3%A9t%C3%A9"},
  };
  for (const Case& c : cases) {
    Channel named = channel("id", "tech", {"t"}, 1);
    named.username = c.username;
    model_->channels = {named};
    auto list = makeList(category("tech", "Tech"), fetch_);
    show(list);
    // Cleared after show, so only the tap's hand-off is counted.
    platform::ui::Application::shared().clearHandOffs();
    auto cell = list->tableView->cellForRow({0, 0});
    ASSERT_TRUE(cell);
    platform::ui::deliverTap(*cell);
    const auto& handOffs = platform::ui::Application::shared().handOffs();
    ASSERT_EQ(handOffs.size(), 1u) << c.username;
    EXPECT_EQ(handOffs[0].address, c.link);
    EXPECT_TRUE(handOffs[0].options.empty());
    EXPECT_TRUE(platform::web::Url::parse(handOffs[0].address)) << c.link;
    const auto change = list->tableView->lastSelectionChange();
    ASSERT_TRUE(change);
    // The tap deselects the row, with animation.
    EXPECT_FALSE(change->selected);
    EXPECT_TRUE(change->animated);
  }
}

TEST(ChannelListDeathTest, ARowCellOfAnotherClassStops) {
  // A cell of another class registered under the screen's cell identifier must end the process
  // when rows are drawn; the expected message names the screen's controller.
  EXPECT_DEATH(
      {
        apptest::usePackagedResources();
        auto list = instantiateScreen<ChannelListViewController>(kMainLayout);
        auto window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(list);
        list->tableView->registerCell("ChannelInfoCell", [] { return std::make_shared<platform::ui::TableViewCell>(); });
        list->channels = {channel("a", "tech", {"t"}, 1)};
        list->tableView->reloadData();
        list->tableView->visibleCells();
      },
      "Wrenfold/ChannelListViewController:69");
}

}  // namespace
}  // namespace wrenfold
