#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>

#include "app/Services/StoreCache.h"
#include "app/Services/StoreCacheFile.h"
#include "app/ViewControllers/Channel/ChannelListViewController.h"
#include "app/App/ScreenFactory.h"
#include "platform/runtime/DebugLog.h"
#include "tests/app/directory/DirectoryScreens.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/support/TempDir.h"

namespace wrenfold {
namespace {

using directorytest::channel;
using directorytest::withLink;

constexpr double kHour = 60 * 60;
constexpr const char* kGoneText = "Channel details not available, \nit may be removed";
constexpr const char* kNotLoadedText = "Channel details can't be loaded right now";

// Telegram's answer for a name that names no channel: 200, without a title.
const char* const kNoChannelPage =
    "<html><body><div class=\"tgme_page\"><div class=\"tgme_page_description\">If you have Telegram, "
    "you can contact @fading right away.</div></div></body></html>";

// Preview pages on a loopback server, each path's answer changeable while the test runs, and
// how often each path was read.
class PageSite {
 public:
  struct Answer {
    int status = 200;
    std::string body;
  };

  PageSite() {
    server_.server().Get(R"(/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      const std::string path = request.matches[1];
      ++reads_[path];
      const auto found = answers_.find(path);
      if (found == answers_.end()) {
        response.status = 404;
        return;
      }
      response.status = found->second.status;
      response.set_content(found->second.body, "text/html; charset=utf-8");
    });
    server_.start();
  }

  void serve(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  int reads(const std::string& path) {
    std::lock_guard lock(mutex_);
    return reads_[path];
  }
  std::string address(const std::string& path) const { return server_.address("/" + path); }

 private:
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> reads_;
  // Last, so that it stops (waiting for the requests it is answering) before the maps go.
  testsupport::LoopbackServer server_;
};

// The saved group page, with its member line changed to `members`.
std::string groupPage(const std::string& members = "1 069 members, 17 online") {
  std::string page = testsupport::telegramFixture("group-2023.html");
  const std::string saved = "1 069 members, 17 online";
  page.replace(page.find(saved), saved.size(), members);
  return page;
}

// The Channel list over the real fetcher, with the details cache kept in a file of a data
// folder: each launch() is a new run of the application on that folder.
class KeptChannelDetailsTest : public directorytest::DirectoryScreenTest {
 protected:
  void SetUp() override {
    DirectoryScreenTest::SetUp();
    model_ = &modelOver("{}");
    site_.serve("group", {200, groupPage()});
    site_.serve("bot", {200, testsupport::telegramFixture("bot-2019.html")});
    model_->channels = {
        withLink(channel("group", "tech", {"g"}, 1), site_.address("group")),
        withLink(channel("bot", "tech", {"b"}, 2), site_.address("bot")),
    };
  }
  void TearDown() override {
    settle();
    DirectoryScreenTest::TearDown();
  }

  // A new run: the memory is empty and the file's records are loaded.
  void launch() {
    StoreCache::shared().keepInFile(nullptr);
    settle();
    clearDetailsCache();
    file_ = std::make_shared<StoreCacheFile>(data_ / StoreCacheFile::kFileName);
    StoreCache::shared().keepInFile(file_);
  }

  // A data folder without a cache file, as at the first launch.
  void forgetFile() {
    // Records not yet written go to the file being left first.
    StoreCache::shared().keepInFile(nullptr);
    settle();
    file_.reset();
    std::filesystem::remove(data_ / StoreCacheFile::kFileName);
  }

  // Waits for every write to the file started so far.
  void settle() {
    if (!file_) return;
    bool written = false;
    file_->whenWritten([&] { written = true; });
    ASSERT_TRUE(testsupport::runMainUntil([&] { return written; }));
  }

  std::shared_ptr<ChannelListViewController> openList() {
    auto list = instantiateScreen<ChannelListViewController>(kMainLayout);
    list->viewModel = model_;
    Category tech;
    tech.id = "tech";
    tech.title = "Tech";
    list->category = tech;
    show(list);
    return list;
  }

  // Each visible row as "title | members".
  static std::vector<std::string> rows(ChannelListViewController& list) {
    std::vector<std::string> lines;
    for (const auto& cell : list.tableView->visibleCells()) {
      auto row = std::dynamic_pointer_cast<ChannelInfoCell>(cell);
      lines.push_back(row ? row->titleLabel->text() + " | " + row->membersLabel->text() : "?");
    }
    return lines;
  }
  // Runs the main queue until the rows read `expected`.
  ::testing::AssertionResult rowsBecome(ChannelListViewController& list, const std::vector<std::string>& expected) {
    if (testsupport::runMainUntil([&] { return rows(list) == expected; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(rows(list));
  }

  testsupport::TempDir data_;
  PageSite site_;
  AppViewModel* model_ = nullptr;
  std::shared_ptr<StoreCacheFile> file_;
};

TEST_F(KeptChannelDetailsTest, KeptDetailsShowAtTheNextLaunchWithoutARead) {
  launch();
  auto first = openList();
  ASSERT_TRUE(rowsBecome(*first, {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));

  launch();
  auto second = openList();
  // The kept records are loaded off the main queue; the rows show them as soon as they are in.
  ASSERT_TRUE(rowsBecome(*second, {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));
  testsupport::drainMain();
  EXPECT_TRUE(second->currentRequests.empty());
  EXPECT_EQ(site_.reads("group"), 1);
  EXPECT_EQ(site_.reads("bot"), 1);
}

TEST_F(KeptChannelDetailsTest, ARecordPastItsAgeIsReadAgainAndTheRowUpdates) {
  launch();
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));

  site_.serve("group", {200, groupPage("2 000 members, 3 online")});
  clock_->advance(23 * kHour);
  launch();
  auto young = openList();
  ASSERT_TRUE(rowsBecome(*young, {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));
  EXPECT_EQ(site_.reads("group"), 1) << "a record younger than a day is not read again";

  clock_->advance(2 * kHour);
  launch();
  auto old = openList();
  // The kept details show while the page is read again, then the answer replaces them.
  ASSERT_TRUE(rowsBecome(*old, {"v2ray.run | 2 000 members, 3 online", "AofieeBot | @aofieebot"}));
  EXPECT_EQ(site_.reads("group"), 2);

  launch();
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 2 000 members, 3 online", "AofieeBot | @aofieebot"}));
  EXPECT_EQ(site_.reads("group"), 2) << "the new answer was kept with its time";
}

TEST_F(KeptChannelDetailsTest, AShorterAgeFromTheSettingIsHonoured) {
  launch();
  StoreCache::shared().maxAge = kHour;
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));
  clock_->advance(kHour + 1);
  launch();
  StoreCache::shared().maxAge = kHour;
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));
  ASSERT_TRUE(testsupport::runMainUntil([&] { return site_.reads("group") == 2 && site_.reads("bot") == 2; }));
}

// A page that stops naming its channel (a 200 page without a title, or a 404) between two runs:
// the channel is kept as gone and says so, also at the next launch, without reading the page,
// until the record's age has passed.
TEST_F(KeptChannelDetailsTest, AChannelWhosePageStopsNamingItIsKeptAsGone) {
  struct Case {
    const char* name;
    PageSite::Answer after;
  };
  const Case cases[] = {{"no title", {200, kNoChannelPage}}, {"404", {404, "Not Found"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forgetFile();
    const int readsBefore = site_.reads("group");
    site_.serve("group", {200, groupPage()});
    launch();
    ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));

    site_.serve("group", c.after);
    clock_->advance(25 * kHour);
    launch();
    ASSERT_TRUE(rowsBecome(*openList(), {"group | " + std::string(kGoneText), "AofieeBot | @aofieebot"}));

    launch();
    ASSERT_TRUE(rowsBecome(*openList(), {"group | " + std::string(kGoneText), "AofieeBot | @aofieebot"}));
    EXPECT_EQ(site_.reads("group"), readsBefore + 2) << "a channel kept as gone is not read within the age";

    // Once the age has passed the page is read again; a channel that came back shows.
    site_.serve("group", {200, groupPage()});
    clock_->advance(25 * kHour);
    launch();
    ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));
    EXPECT_EQ(site_.reads("group"), readsBefore + 3);
  }
}

// A page that cannot be read (a server error, no connection) says nothing of the channel: the
// kept details stay on screen and in the file, and the next visit of the screen reads again.
TEST_F(KeptChannelDetailsTest, OfflineTheKeptDetailsStayAndTheNextVisitReadsAgain) {
  launch();
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));

  site_.serve("group", {503, "busy"});
  clock_->advance(25 * kHour);
  launch();
  auto offline = openList();
  ASSERT_TRUE(testsupport::runMainUntil([&] { return site_.reads("group") == 2; }));
  testsupport::runMainUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(rows(*offline), (std::vector<std::string>{"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));

  // Back on the same screen nothing is read again; a new visit reads it.
  offline->tableView->userEndedDragging({0, 0}, false);
  testsupport::drainMain();
  EXPECT_EQ(site_.reads("group"), 2);
  site_.serve("group", {200, groupPage("5 members")});
  auto again = openList();
  ASSERT_TRUE(rowsBecome(*again, {"v2ray.run | 5 members", "AofieeBot | @aofieebot"}));
}

TEST_F(KeptChannelDetailsTest, AChannelNeverReadThatCannotBeReadSaysSo) {
  model_->channels = {
      withLink(channel("group", "tech", {"g"}, 1), site_.address("group")),
      withLink(channel("bot", "tech", {"b"}, 2), site_.address("bot")),
      withLink(channel("down", "tech", {"d"}, 3),
               "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/down"),
  };
  launch();
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot",
                                       "down | " + std::string(kNotLoadedText)}));
  launch();
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot",
                                       "down | " + std::string(kNotLoadedText)}));
}

// Whatever lies where the cache file should be, the launch goes on: the file is set aside with
// a log line, the pages are read, and a new file keeps them for the next launch.
TEST_F(KeptChannelDetailsTest, ADamagedCacheFileIsSetAsideAndRebuilt) {
  std::ofstream(data_ / StoreCacheFile::kFileName) << "SQLite format 3" << std::string(3000, '\xee');
  std::vector<std::string> lines;
  std::mutex linesMutex;
  auto previous = platform::DebugLog::setSink([&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  });
  launch();
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));
  settle();
  platform::DebugLog::setSink(previous);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("\"Record file set aside:\"")) << lines[0];

  launch();
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));
  EXPECT_EQ(site_.reads("group"), 1);
}

TEST_F(KeptChannelDetailsTest, AFileThatCannotBeOpenedLeavesTheCacheInMemory) {
  std::ofstream(data_ / "plain") << "a file where a folder should be";
  clearDetailsCache();
  file_ = std::make_shared<StoreCacheFile>(data_ / "plain" / StoreCacheFile::kFileName);
  StoreCache::shared().keepInFile(file_);
  ASSERT_TRUE(rowsBecome(*openList(), {"v2ray.run | 1 069 members, 17 online", "AofieeBot | @aofieebot"}));
  EXPECT_EQ(site_.reads("group"), 1);
}

}  // namespace
}  // namespace wrenfold
