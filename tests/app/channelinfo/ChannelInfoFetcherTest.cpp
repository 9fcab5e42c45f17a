#include "app/Services/ChannelInfoFetcher.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/SerialQueue.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/platform/web/Repeat.h"
#include "tests/support/MainLoop.h"

namespace wrenfold {

// Readable records in failure messages.
void PrintTo(const ChannelInfo& info, std::ostream* out) {
  const auto text = [](const std::optional<std::string>& value) { return value ? "\"" + *value + "\"" : "none"; };
  *out << "{shareLink \"" << info.shareLink << "\", username \"" << info.username << "\", title " << text(info.title)
       << ", description " << text(info.description) << ", imageUrl " << text(info.imageUrl) << ", members "
       << text(info.members) << ", isVerified " << info.isVerified << ", order " << info.order << "}";
}

namespace {

using testsupport::telegramFixture;

// Small pages in the shape of the real ones, for what the saved pages do not show.
const std::map<std::string, std::string> kCraftedPages = {
    {"club", R"(<!DOCTYPE html><html><body><div class="tgme_page">
<div class="tgme_page_title"><span dir="auto">Tom &amp; Jerry&#39;s &lt;Club&gt; &#x1F431;</span></div>
<div class="tgme_page_extra">12 345 members</div>
<div class="tgme_page_extra">
  678 online
</div>
<div class="tgme_page_description">First line<br>second   line<br/><br>third</div>
</div></body></html>)"},
    {"bare", R"(<div class="tgme_page_photo"><img class="tgme_page_photo_image"></div>
<div class="tgme_page_title">Bare</div><p>Marked <span class="verified-icon"></span> elsewhere</p>)"},
    // What Telegram serves for a name that does not exist.
    {"nobody", R"(<html><body><div class="tgme_page"><div class="tgme_page_additional">
If you have <strong>Telegram</strong>, you can contact <a class="tgme_username_link" href="tg://resolve?domain=nobody">@nobody</a> right away.
</div></div></body></html>)"},
    {"blank", "<div class=\"tgme_page_title\">\n  <span dir=\"auto\"> \t</span><br>\n</div><div class=\"tgme_page_extra\">1 member</div>"},
    {"latin1", "<div class=\"tgme_page_title\">Caf\xE9</div>"},
};

// The avatar address as written in a saved page, read with a plain pattern rather than the
// HTML parser under test.
std::string avatarIn(const std::string& page) {
  std::smatch match;
  const std::regex pattern("class=\"tgme_page_photo_image\" src=\"([^\"]*)\"");
  return std::regex_search(page, match, pattern) ? match[1].str() : std::string("(none)");
}

struct Outcome {
  std::optional<ChannelInfo> info;
  std::optional<ChannelInfoFailure> failure;
  std::string queueLabel;
  bool onMain = true;
};

class ChannelInfoFetcherTest : public testsupport::MainQueueTest {
 protected:
  void SetUp() override {
    MainQueueTest::SetUp();
    httplib::Server& s = server_.server();
    const auto serve = [&s](const std::string& pattern, std::string page) {
      s.Get(pattern, [page](const auto&, auto& res) { res.set_content(page, "text/html; charset=utf-8"); });
    };
    serve("/durov/?", telegramFixture("channel-verified-durov.html"));
    serve("/s/v2rayrun", telegramFixture("group-2023.html"));
    serve("/aabynbot", telegramFixture("bot-2021.html"));
    serve("/aofieebot", telegramFixture("bot-2019.html"));
    for (const auto& [name, page] : kCraftedPages) serve("/crafted/" + name, page);
    // A real page padded past the 8 MiB body limit.
    serve("/huge", telegramFixture("channel-verified-durov.html") + std::string(8 * 1024 * 1024, ' '));
    // Nesting that would hold the parser for minutes.
    std::string deep = "<div class=\"tgme_page_title\">Deep</div>";
    for (int i = 0; i < 100000; ++i) deep += "<div>";
    serve("/deep", deep);
    s.Get("/missing", [](const auto&, auto& res) {
      res.status = 404;
      res.set_content(telegramFixture("channel-verified-durov.html"), "text/html");
    });
    s.Get("/broken", [](const auto&, auto& res) { res.status = 500; });
    // Tiny tags by the hundred thousand: a parse that would cost tens of megabytes.
    serve("/crowded", "<div class=\"tgme_page_title\">Crowded</div>" + testsupport::repeat("<p>", 150000));
    s.Get("/to-file", [](const auto&, auto& res) { res.set_redirect("file:///etc/passwd"); });
    s.Get("/loop", [](const auto&, auto& res) { res.set_redirect("/loop"); });
    server_.start();
  }

  // Fetches `link` and runs the main queue until the completion has come.
  Outcome fetch(const std::string& link, int64_t order = 0) {
    std::optional<Outcome> outcome;
    ChannelInfoFetcher::fetchChannelInfo(link, order, [&outcome](std::optional<ChannelInfo> info,
                                                                 std::optional<ChannelInfoFailure> failure) {
      Outcome seen{std::move(info), std::move(failure), platform::SerialQueue::currentLabel(),
                   platform::MainQueue::shared().isCurrentThread()};
      platform::postToMain([&outcome, seen] { outcome = seen; });
    });
    EXPECT_TRUE(testsupport::runMainUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(Outcome{});
  }

  testsupport::LoopbackServer server_;
};

TEST_F(ChannelInfoFetcherTest, ReadsTheDetailsOfPreviewPages) {
  const std::string durov = telegramFixture("channel-verified-durov.html");
  const std::string group = telegramFixture("group-2023.html");
  const std::string bot2021 = telegramFixture("bot-2021.html");
  const std::string bot2019 = telegramFixture("bot-2019.html");
  const std::string base = server_.address("");
  const ChannelInfo cases[] = {
      {base + "/durov", "durov", "Pavel Durov \u2714", "Founder of Telegram.", avatarIn(durov), "10 114 749 subscribers",
       false, 3},
      // A trailing slash is no part of the username; the link stays as passed.
      {base + "/durov/", "durov", "Pavel Durov \u2714", "Founder of Telegram.", avatarIn(durov), "10 114 749 subscribers",
       false, -7},
      {base + "/s/v2rayrun", "v2rayrun", "v2ray.run",
       "网址： netvog.com 备用：(订阅不了请尝试使用备用地址！) dy.v2ray.club 机器人 @v2rayrun_bot", avatarIn(group),
       "1 069 members, 17 online", true, 0},
      {base + "/aabynbot", "aabynbot",
       "\u2022 \u0642\u05A0\u0640\u0640\u035C\u06E2\u0640\u0332\u0670\u0640\u0632\uFBDB\u0332\u0B6D\u0645\u05A0\u0640"
       "\u0640\u035C\u06E2\u0640\u0332\u0670\u0640\u06E0\u0ECB\u0647\u06C1\u061A \u064E\u060C\U0001F498 \u0586 \u06E6"
       "\u0670",
       "\u0628\u0648\u062A \u0F12\u0642\u0632\u0648\u0645\u0647\U000131AA \u062D\u0645\u0627\u064A\u0647 \u0627\u0644"
       "\u0643\u0631\u0648\u0628\u0627\u062A200k\U0001F310 \u0633\u0631\u0639\u0647 \u062E\u064A\u0627\u0644\u064A\u0647 "
       "\u0628\u062F\u0648\u0646 \u062A\u0648\u0642\u0641\u26A0\uFE0F \u0627\u0631\u0641\u0639 \u0627\u0644\u0628\u0648"
       "\u062A \u0645\u0634\u0631\u0641 \u0648\u0627\u0631\u0633\u0644 \u062A\u0641\u0639\u064A\u0644\u267B\uFE0F "
       "\U0001D63F\U0001D640\U0001D651 : @AAAAAF\U0001F397 \U0001D63E\U0001D643 \u061B @XR_RXRX\U0001F397",
       avatarIn(bot2021), "@aabynbot", true, 1},
      {base + "/aofieebot", "aofieebot", "AofieeBot", "My name is Aofiee. I like your son.", avatarIn(bot2019),
       "@aofieebot", true, 2},
      {base + "/crafted/club", "club", "Tom & Jerry's <Club> \U0001F431", "First line second line third", "",
       "12 345 members 678 online", true, 4},
      {base + "/crafted/bare", "bare", "Bare", "", "", "", false, 5},
  };
  for (const ChannelInfo& expected : cases) {
    SCOPED_TRACE(expected.shareLink);
    platform::DebugLogCapture log;
    const Outcome outcome = fetch(expected.shareLink, expected.order);
    ASSERT_TRUE(outcome.info.has_value());
    EXPECT_EQ(*outcome.info, expected);
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(outcome.queueLabel, "ChannelInfoFetcher.queue");
    EXPECT_FALSE(outcome.onMain);
    EXPECT_TRUE(log.lines().empty());
  }
  EXPECT_EQ(avatarIn(group).substr(0, 26), "data:image/svg+xml;base64,");
}

TEST_F(ChannelInfoFetcherTest, DeliversNothingOnFailureWithWhyAndLogsWhatCouldNotBeRead) {
  const std::string apiFailing = "\"API Failing\"";
  using Kind = ChannelInfoFailure::Kind;
  struct Case {
    std::string link;
    bool logged;
    Kind kind;
    std::string reason;  // the start of the failure's reason
    bool gone;
  };
  const Case cases[] = {
      {"", false, Kind::NotAnAddress, "not an address", false},
      {"not a link", false, Kind::NotAnAddress, "not an address", false},
      {"127.0.0.1/durov", false, Kind::NotAnAddress, "not an address", false},
      {" " + server_.address("/durov"), false, Kind::NotAnAddress, "not an address", false},  // links are not trimmed
      {"http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/durov", true, Kind::ConnectionFailed,
       "connection failed: ", false},
      {"ftp://127.0.0.1:" + std::to_string(server_.port()) + "/durov", true, Kind::RefusedScheme, "refused scheme",
       false},
      {server_.address("/missing"), true, Kind::Status, "status 404", true},
      {server_.address("/broken"), true, Kind::Status, "status 500", false},
      {server_.address("/crafted/nobody"), true, Kind::NoTitle, "no channel title", true},
      {server_.address("/crafted/blank"), true, Kind::NoTitle, "no channel title", true},
      {server_.address("/crafted/latin1"), true, Kind::NotUtf8, "not UTF-8", false},
      {server_.address("/huge"), true, Kind::TooLarge, "too large: body larger than 8388608 bytes", false},
      {server_.address("/crowded"), true, Kind::TooLarge, "too large: markup would make more than", false},
      {server_.address("/deep"), true, Kind::TooDeep, "too deep: elements nest deeper than 512", false},
      {server_.address("/to-file"), true, Kind::RefusedScheme, "refused scheme", false},
      {server_.address("/loop"), true, Kind::TooManyRedirects, "too many redirects", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    platform::DebugLogCapture log;
    const Outcome outcome = fetch(c.link);
    EXPECT_FALSE(outcome.info.has_value());
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->kind, c.kind);
    EXPECT_EQ(outcome.failure->reason().substr(0, c.reason.size()), c.reason) << outcome.failure->reason();
    EXPECT_EQ(outcome.failure->channelIsGone(), c.gone);
    EXPECT_EQ(outcome.queueLabel, "ChannelInfoFetcher.queue");
    EXPECT_FALSE(outcome.onMain);
    EXPECT_EQ(log.lines(), c.logged ? std::vector<std::string>{apiFailing} : std::vector<std::string>{});
  }
}

TEST_F(ChannelInfoFetcherTest, ManyFetchesAtOnceAllComplete) {
  constexpr int kFetches = 40;
  std::vector<std::optional<ChannelInfo>> results(kFetches);
  int completed = 0;
  for (int i = 0; i < kFetches; ++i) {
    const std::string link = server_.address(i % 2 ? "/durov" : "/s/v2rayrun");
    ChannelInfoFetcher::fetchChannelInfo(link, i, [&results, &completed, i](std::optional<ChannelInfo> info,
                                                                           std::optional<ChannelInfoFailure>) {
      platform::postToMain([&results, &completed, i, info] {
        results[i] = info;
        ++completed;
      });
    });
  }
  ASSERT_TRUE(testsupport::runMainUntil([&] { return completed == kFetches; }, std::chrono::seconds(60)));
  for (int i = 0; i < kFetches; ++i) {
    ASSERT_TRUE(results[i].has_value()) << i;
    EXPECT_EQ(results[i]->order, i);
    EXPECT_EQ(results[i]->title, i % 2 ? "Pavel Durov \u2714" : "v2ray.run");
  }
}

}  // namespace
}  // namespace wrenfold
