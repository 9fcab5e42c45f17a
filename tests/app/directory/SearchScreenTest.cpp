/*
 * Checks the channel search screen end to end: prefix matching of typed text against channel
 * terms, when a search runs, how each result row fills in from a per-link detail fetch, and what a
 * tap hands off. The fixture fills the directory model with eight channels, builds the screen on
 * top of it and shows it. Every test runs twice, once with the screen scanning the model's list
 * and once with a prebuilt ChannelSearchIndex attached. The results must be the same on both
 * paths. A separate death test builds its own bare screen to show that a misregistered row cell
 * stops the program.
 */
#include <gtest/gtest.h>

#include "app/Search/ChannelSearchIndex.h"
#include "app/ViewControllers/Channel/SearchViewController.h"
#include "app/App/ScreenFactory.h"
#include "tests/app/directory/DirectoryScreens.h"

namespace wrenfold {
namespace {

using directorytest::channel;
using directorytest::FakeFetch;
using directorytest::usernamesOf;

// These texts are used only through their names: the cases below pair them to show which encoded
// forms the matcher treats as equal and which leading byte runs match nothing.
const std::string kEAcute = "\xC3\xA9";
const std::string kEPlusAccent = "e\xCC\x81";
const std::string kFlagFrance = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
const std::string kMan = "\xF0\x9F\x91\xA8";
const std::string kZwj = "\xE2\x80\x8D";
// Built by joining kMan and two more pieces with kZwj, so kMan alone is a leading byte run of
// kFamily.
const std::string kFamily = kMan + kZwj + "\xF0\x9F\x91\xA9" + kZwj + "\xF0\x9F\x91\xA7";

// Picks the search route under test; see the instantiation at the end of the file.
enum class Path { Scan, Index };

class SearchScreenTest : public directorytest::DirectoryScreenTest, public ::testing::WithParamInterface<Path> {
 protected:
  void SetUp() override {
    DirectoryScreenTest::SetUp();
    // The model starts from an empty directory and gets its channel list assigned directly below.
    model_ = &modelOver("{}");
    // In ascending order, as the directory holds them.
    model_->channels = {
        channel("cryo", "science", {"Cryo", "Cryogenics"}, 0),
        channel("crypto", "finance", {"Crypto", "news"}, 1),
        channel("cafe", "food", {"caf" + kEAcute}, 2),
        channel("ecole", "school", {kEPlusAccent + "cole"}, 3),
        channel("flags", "travel", {kFlagFrance + " club"}, 4),
        channel("family", "life", {kFamily}, 5),
        channel("orphan", "no-such-category", {"Orphan"}, 6),
        channel("termless", "finance", {}, 7),
    };
    search_ = instantiateScreen<SearchViewController>(kMainLayout);
    search_->viewModel = model_;
    // The index is built from the list as it stands at this point; the Scan path leaves
    // searchIndex unset.
    if (GetParam() == Path::Index) search_->searchIndex = std::make_shared<const ChannelSearchIndex>(model_->channels);
    // Every detail request the screen makes goes to fetch_, so tests can count, fail or answer
    // requests by link.
    search_->channelInfoFetch = fetch_.function();
    show(search_);
  }

  // Types `text` into the field and presses return; the usernames listed then.
  std::vector<std::string> searchFor(const std::string& text) {
    // Editing alone is not enough: the list changes only on return, as
    // SearchesOnlyWhenReturnIsPressed checks.
    search_->searchField->userEditedText(text);
    search_->searchField->userPressedReturn();
    return usernamesOf(search_->channels);
  }

  AppViewModel* model_ = nullptr;
  FakeFetch fetch_;
  std::shared_ptr<SearchViewController> search_;
};

TEST_P(SearchScreenTest, FindsChannelsWhoseTermsBeginWithTheQuery) {
  using Names = std::vector<std::string>;
  // Every channel except "termless": an empty or blank query lists only channels that have at
  // least one term, in directory order.
  const Names withTerms = {"cryo", "crypto", "cafe", "ecole", "flags", "family", "orphan"};
  struct Case {
    std::string typed;
    Names found;
  };
  // From these cases, matching is a case-sensitive prefix of one whole term after trimming
  // surrounding whitespace. A query spanning two terms, a match inside a term, or a query longer
  // than the term finds nothing. Usernames are not searched ("crypto" finds nothing). A category
  // that does not exist does not hide a channel.
  const Case cases[] = {
      {"Cry", {"cryo", "crypto"}},
      {"Crypto", {"crypto"}},
      {"news", {"crypto"}},
      {"crypto", {}},
      {"ews", {}},
      {"Crypto news", {}},
      {"  Cry \n", {"cryo", "crypto"}},
      {"", withTerms},
      {" \t ", withTerms},
      {"Cryo", {"cryo"}},  // through both of its terms, listed once
      {"caf" + kEPlusAccent, {"cafe"}},
      {kEAcute, {"ecole"}},
      {"e", {}},
      {kFlagFrance, {"flags"}},
      {"\xF0\x9F\x87\xAB", {}},
      {kFamily, {"family"}},
      {kMan, {}},
      {"Orphan", {"orphan"}},
      {"Cryogenics and more", {}},
  };
  // Each case runs on the same screen in turn, so a case must not depend on results left by the
  // one before it.
  for (const Case& c : cases) EXPECT_EQ(searchFor(c.typed), c.found) << "\"" << c.typed << "\"";
}

TEST_P(SearchScreenTest, SearchesOnlyWhenReturnIsPressed) {
  // The field takes focus as soon as the screen is shown. The empty table still carries a footer
  // view.
  EXPECT_TRUE(search_->searchField->isFirstResponder()) << "the keyboard is up on arrival";
  EXPECT_EQ(search_->tableView->numberOfRows(0), 0u);
  ASSERT_TRUE(search_->tableView->tableFooterView());

  EXPECT_EQ(searchFor("Cry"), (std::vector<std::string>{"cryo", "crypto"}));
  EXPECT_FALSE(search_->searchField->isFirstResponder()) << "return puts the keyboard away";
  EXPECT_EQ(search_->tableView->numberOfRows(0), 2u);

  // Neither editing to new text nor clearing the field changes the list: the results from "Cry"
  // stay until return is pressed.
  search_->searchField->userEditedText("news");
  search_->searchField->userEditedText("");
  EXPECT_EQ(usernamesOf(search_->channels), (std::vector<std::string>{"cryo", "crypto"}));
  EXPECT_EQ(searchFor("news"), (std::vector<std::string>{"crypto"}));

  // With std::nullopt the search is skipped entirely, so the last results ("news") stay in place.
  search_->search(std::nullopt);
  EXPECT_EQ(usernamesOf(search_->channels), (std::vector<std::string>{"crypto"})) << "no text: nothing happens";
}

// Each listed channel triggers one request for its t.me link. A row shows title, @username,
// subtitle and image. While a request is pending, title and subtitle read "Loading...". After a
// failure the row shows the username and a not-available notice.
TEST_P(SearchScreenTest, ResultsShowLiveDetailsAndALinkIsRequestedOncePerScreen) {
  searchFor("Cry");
  EXPECT_EQ(fetch_.requestedLinks(), (std::vector<std::string>{"https://t.me/cryo", "https://t.me/crypto"}));
  EXPECT_EQ(directorytest::shownRows(*search_)[1], "Loading... | @crypto | Loading... | symbol:cube.box.fill");

  // Searching again for "Crypto" and then "Cryo" lists both channels once more, but makes no
  // further requests.
  ASSERT_TRUE(fetch_.fail("https://t.me/cryo", directorytest::status(404)));
  searchFor("Crypto");
  searchFor("Cryo");
  EXPECT_EQ(fetch_.requests.size(), 2u) << "in flight, or failed, for this screen: not asked again";
  EXPECT_EQ(directorytest::shownRows(*search_)[0],
            "cryo | @cryo | Channel details not available, \nit may be removed | symbol:cube.box.fill");

  // Once the answer arrives, a later search shows the fetched title and member count instead of
  // the loading text.
  ASSERT_TRUE(fetch_.answer("https://t.me/crypto", directorytest::info("https://t.me/crypto", "Crypto Daily", "9 members")));
  EXPECT_EQ(searchFor("news"), (std::vector<std::string>{"crypto"}));
  EXPECT_EQ(directorytest::shownRows(*search_)[0], "Crypto Daily | @crypto | 9 members | symbol:cube.box.fill");
  EXPECT_EQ(fetch_.requests.size(), 2u);

  // Tapping the row hands off a tg resolve address built from the username, not the fetched share
  // link.
  platform::ui::deliverTap(*search_->tableView->cellForRow({0, 0}));
  ASSERT_EQ(platform::ui::Application::shared().handOffs().size(), 1u);
  EXPECT_EQ(platform::ui::Application::shared().handOffs()[0].address, "tg://resolve?domain=crypto");
}

// Run on both paths: on the Index path the index was built from the old list, yet the search must
// see "late".
TEST_P(SearchScreenTest, ASearchReadsTheDirectoryAsItStandsThen) {
  // The directory's list replaced after the screen (and any index) was made.
  model_->channels = {channel("late", "finance", {"Crypto"}, 0)};
  EXPECT_EQ(searchFor("Cry"), (std::vector<std::string>{"late"}));
  // Without a view model even an empty query lists nothing.
  search_->viewModel = nullptr;
  EXPECT_EQ(searchFor(""), (std::vector<std::string>{}));
}

// The name generator labels each run Scan or Index, so failing cases show which path they took.
INSTANTIATE_TEST_SUITE_P(ScanAndIndex, SearchScreenTest, ::testing::Values(Path::Scan, Path::Index),
                         [](const auto& info) { return info.param == Path::Scan ? "Scan" : "Index"; });

// Uses a plain TEST with everything set up inside the death statement, because the child process
// that dies needs its own resources, window and screen.
TEST(SearchDeathTest, ARowCellOfAnotherClassStops) {
  // Registering a plain TableViewCell under the row identifier makes the controller stop when a
  // row is drawn. The expected death output names the controller.
  EXPECT_DEATH(
      {
        apptest::usePackagedResources();
        auto search = instantiateScreen<SearchViewController>(kMainLayout);
        auto window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(search);
        search->tableView->registerCell("ChannelInfoCell", [] { return std::make_shared<platform::ui::TableViewCell>(); });
        search->channels = {channel("a", "tech", {"t"}, 1)};
        search->tableView->reloadData();
        search->tableView->visibleCells();
      },
      "Wrenfold/SearchViewController:83");
}

}  // namespace
}  // namespace wrenfold
