/*
 * Tests the link check, which reads each channel's share link with a curl page reader and sorts
 * the channel into ok, gone or failed. The pages come from a loopback server. The `check` helper
 * starts a check and collects its progress reports. It then runs the main queue for up to sixty
 * seconds, until the completion hands back the outcome list. The fixture's routes serve saved
 * pages, error statuses and a page without a title. One route answers 429 once and then logs every
 * read's time under a mutex, so the body can check that the requested wait was kept. The tests
 * cover input order, reasons, retry after a 429, the read limit, the concurrency cap and an empty
 * list.
 */
#include "app/Services/LinkCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "platform/web/CurlPageReader.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/support/MainLoop.h"

namespace wrenfold {
namespace {

// Id and username are both `id`, so each outcome can be matched by id; only the share link varies
// between channels.
Channel listed(const std::string& id, const std::string& link) {
  Channel channel;
  channel.id = id;
  channel.username = id;
  channel.shareLink = link;
  return channel;
}

// Runs a check to its end on the main queue.
std::vector<LinkCheckOutcome> check(std::vector<Channel> channels, LinkCheckSettings settings = {},
                                    std::vector<LinkCheckProgress>* progress = nullptr) {
  // Stays empty until the completion runs, and runMainUntil polls it; a check that never finishes
  // fails the expectation and yields an empty vector.
  std::optional<std::vector<LinkCheckOutcome>> outcomes;
  LinkCheck::start(
      std::move(channels), std::make_shared<platform::web::CurlPageReader>(), settings,
      [&](const LinkCheckProgress& now) {
        // Progress is kept only when the caller passed a vector; tests that ignore progress pass
        // null.
        if (progress) progress->push_back(now);
      },
      [&](std::vector<LinkCheckOutcome> all) { outcomes = std::move(all); });
  EXPECT_TRUE(testsupport::runMainUntil([&] { return outcomes.has_value(); }, std::chrono::seconds(60)));
  // value_or keeps a timed-out check from throwing, so the test fails on its own assertions
  // instead.
  return outcomes.value_or(std::vector<LinkCheckOutcome>{});
}

std::string summary(const LinkCheckOutcome& outcome) {
  // Absent fields print as empty. For example, the group fixture gives "ok v2ray.run / 1 069
  // members, 17 online".
  if (outcome.info) return "ok " + outcome.info->title.value_or("") + " / " + outcome.info->members.value_or("");
  // With no info, `failure` is read, and isGone picks the word: a 404 gives "gone status 404", a
  // 500 gives "failed status 500…".
  return std::string(outcome.isGone() ? "gone " : "failed ") + outcome.failure->reason();
}

class LinkCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops tasks that earlier tests left on the shared main queue, so a stale completion cannot
    // write into this test's locals.
    platform::MainQueue::shared().discardAllForTesting();
    server_.server().Get("/group", [](const auto&, auto& res) {
      res.set_content(testsupport::telegramFixture("group-2023.html"), "text/html");
    });
    server_.server().Get("/durov", [](const auto&, auto& res) {
      res.set_content(testsupport::telegramFixture("channel-verified-durov.html"), "text/html");
    });
    server_.server().Get("/nameless", [](const auto&, auto& res) {
      res.set_content("<div class=\"tgme_page_description\">If you have Telegram, you can contact @nameless right "
                      "away.</div>",
                      "text/html");
    });
    server_.server().Get("/deleted", [](const auto&, auto& res) { res.status = 404; });
    server_.server().Get("/broken", [](const auto&, auto& res) { res.status = 500; });
    // Answers 429 with a wait of one second to the first read, the page to reads after the
    // wait; a read during the wait is a fault of the check.
    server_.server().Get(R"(/busy(\d))", [this](const httplib::Request& req, auto& res) {
      // Handlers run on server threads, and the test body reads the same state afterwards, so
      // every access holds this lock.
      std::lock_guard lock(mutex_);
      const auto now = std::chrono::steady_clock::now();
      busyReads_.push_back({req.matches[1], now});
      // Only the first read of any /busyN path starts the wait, and that one wait covers the whole
      // host, not just that path.
      if (!busyUntil_) {
        busyUntil_ = now + std::chrono::seconds(1);
        res.status = 429;
        res.set_header("Retry-After", "1");
        return;
      }
      // A read that arrives before busyUntil_ means the check ignored the requested wait.
      if (now < *busyUntil_) readDuringWait_ = true;
      res.set_content(testsupport::telegramFixture("group-2023.html"), "text/html");
    });
    server_.server().Get("/always-busy", [](const auto&, auto& res) {
      res.status = 429;
      res.set_header("Retry-After", "1");
    });
    server_.start();
  }
  void TearDown() override { platform::MainQueue::shared().discardAllForTesting(); }

  std::mutex mutex_;
  // Unset until the first busy read; all six busy paths share it.
  std::optional<std::chrono::steady_clock::time_point> busyUntil_;
  // The path's digit and arrival time of each busy read, in the order served.
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> busyReads_;
  bool readDuringWait_ = false;
  // Last: it stops before what its handlers use goes.
  testsupport::LoopbackServer server_;
};

TEST_F(LinkCheckTest, EachChannelIsOkGoneOrFailedWithItsReasonInTheOrderGiven) {
  // Nothing listens on this port, so the read fails on connecting instead of getting a status.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/x";
  std::vector<LinkCheckProgress> progress;
  const auto outcomes = check({listed("group", server_.address("/group")), listed("durov", server_.address("/durov")),
                               listed("nameless", server_.address("/nameless")),
                               listed("deleted", server_.address("/deleted")),
                               listed("broken", server_.address("/broken")), listed("closed", closed),
                               listed("typo", "not a link")},
                              {}, &progress);
  std::vector<std::string> seen;
  // Outcomes come back in input order, so entry i belongs to channel i.
  for (const auto& outcome : outcomes) seen.push_back(outcome.channel.id + ": " + summary(outcome));
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0], "group: ok v2ray.run / 1 069 members, 17 online");
  EXPECT_EQ(seen[1], "durov: ok Pavel Durov ✔ / 10 114 749 subscribers");
  EXPECT_EQ(seen[2], "nameless: gone no channel title");
  EXPECT_EQ(seen[3], "deleted: gone status 404");
  // Only the start of the reason is checked; the text after the status is not fixed by this test.
  EXPECT_TRUE(seen[4].starts_with("broken: failed status 500")) << seen[4];
  EXPECT_TRUE(seen[5].starts_with("closed: failed ")) << seen[5];
  EXPECT_TRUE(seen[6].starts_with("typo: failed ")) << seen[6];
  // A link that is no address fails without any read.
  EXPECT_EQ(outcomes[6].reads, 0) << "a link that is no address is not read";

  // There is one report per channel. The last one counts five failures: nameless, deleted, broken,
  // closed and typo, so gone channels count as failures too.
  ASSERT_EQ(progress.size(), 7u);
  EXPECT_EQ(progress.back().done, 7u);
  EXPECT_EQ(progress.back().total, 7u);
  EXPECT_EQ(progress.back().failures, 5u);
}

TEST_F(LinkCheckTest, ATooManyRequestsAnswerPausesItsHostForTheWaitAsked) {
  std::vector<Channel> channels;
  for (int i = 0; i < 6; ++i) channels.push_back(listed("busy" + std::to_string(i), server_.address("/busy" + std::to_string(i))));
  LinkCheckSettings settings;
  // With one read at a time, the order of busyReads_ shows which page the check read after the
  // pause.
  settings.concurrency = 1;
  const auto outcomes = check(channels, settings);
  ASSERT_EQ(outcomes.size(), 6u);
  for (const auto& outcome : outcomes) EXPECT_EQ(summary(outcome), "ok v2ray.run / 1 069 members, 17 online");
  // busy0 is answered 429 and then served. That gives it two reads, and seven reads in all for six
  // pages.
  EXPECT_EQ(outcomes[0].reads, 2) << "the page answered 429 is read again";
  std::lock_guard lock(mutex_);
  EXPECT_FALSE(readDuringWait_);
  ASSERT_EQ(busyReads_.size(), 7u);
  EXPECT_EQ(busyReads_[1].first, "0") << "the page that waited is read first";
  // The retried page must come at least the one second of Retry-After after its 429.
  EXPECT_GE(busyReads_[1].second - busyReads_[0].second, std::chrono::seconds(1));
}

TEST_F(LinkCheckTest, APageStillAnsweringTooManyRequestsFailsAfterItsReads) {
  LinkCheckSettings settings;
  // always-busy never stops answering 429, so the third read's 429 becomes the failure.
  settings.maxReads = 3;
  const auto outcomes = check({listed("busy", server_.address("/always-busy"))}, settings);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(outcomes[0].isFailed());
  EXPECT_EQ(outcomes[0].failure->status, 429);
  EXPECT_EQ(outcomes[0].reads, 3);
}

TEST_F(LinkCheckTest, AtMostTheConcurrencyIsInFlight) {
  std::mutex mutex;
  int inFlight = 0;
  int most = 0;
  // Connections kept open, as real servers keep them: a reader waits to learn whether a
  // host's first connection can carry several reads before it opens more, and a server that
  // closes each connection leaves it none the wiser.
  testsupport::LoopbackServer slow(testsupport::LoopbackServer::Connections::KeptAlive);
  slow.server().Get(R"(/slow/(\d+))", [&](const auto&, auto& res) {
    {
      std::lock_guard lock(mutex);
      // Tracks the peak number of handlers running at once; the lock is needed because several
      // server threads run them.
      most = std::max(most, ++inFlight);
    }
    // Holding each read for 50 ms makes overlapping reads observable.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
      std::lock_guard lock(mutex);
      --inFlight;
    }
    res.set_content(testsupport::telegramFixture("bot-2019.html"), "text/html");
  });
  slow.start();
  std::vector<Channel> channels;
  for (int i = 0; i < 24; ++i) channels.push_back(listed("c" + std::to_string(i), slow.address("/slow/" + std::to_string(i))));
  LinkCheckSettings settings;
  settings.concurrency = 3;
  const auto outcomes = check(channels, settings);
  ASSERT_EQ(outcomes.size(), 24u);
  for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.info);
  EXPECT_LE(most, 3);
  // With 24 reads and a cap of 3, the peak must be 2 or 3; the lower bound proves the reads
  // overlap at all.
  EXPECT_GE(most, 2) << "reads do run side by side";
}

// The completion must still run for an empty list; otherwise `check` waits sixty seconds and
// fails.
TEST_F(LinkCheckTest, NoChannelsFinishesAtOnce) { EXPECT_TRUE(check({}).empty()); }

}  // namespace
}  // namespace wrenfold
