// `wrenfold check-links` through the built program, on a data folder of its own whose store
// lists channels with pages on a loopback server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/support/CommandRun.h"
#include "tests/support/TempDir.h"

namespace {

using platform::json::Value;
using testsupport::CommandRun;

class CheckLinksCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get("/group", [](const auto&, auto& res) {
      res.set_content(testsupport::telegramFixture("group-2023.html"), "text/html");
    });
    server_.server().Get("/bot", [](const auto&, auto& res) {
      res.set_content(testsupport::telegramFixture("bot-2021.html"), "text/html");
    });
    server_.server().Get("/renamed", [this](const auto&, auto& res) {
      res.set_content(renamedIsGone_ ? "<div class=\"tgme_page\">If you have Telegram, you can contact @renamed right away.</div>"
                                     : testsupport::telegramFixture("bot-2019.html"),
                      "text/html");
    });
    server_.server().Get("/broken", [](const auto&, auto& res) { res.status = 500; });
    server_.start();
  }

  // Runs the built program on this test's data folder.
  CommandRun wrenfold(std::vector<std::string> args) { return testsupport::wrenfold(data_.path(), std::move(args)); }

  // Lists a channel with a page at each of `paths` ("/group": the channel "group").
  void list(const std::vector<std::string>& paths) {
    std::string channels;
    int order = 0;
    for (const std::string& path : paths) {
      const std::string id = path.substr(1);
      if (!channels.empty()) channels += ",";
      channels += "\"" + id + "\":{\"username\":\"" + id + "\",\"categoryId\":\"tech\",\"origin\":\"admin\",\"shareLink\":\"" +
                  server_.address(path) + "\",\"terms\":[\"" + id + "\"],\"timestamp\":1700000000.5,\"order\":" +
                  std::to_string(++order) + "}";
    }
    std::ofstream(data_ / "directory.json")
        << "{\"categories\":{\"tech\":{\"title\":\"Tech\",\"subtitle\":\"\",\"icon\":\"\",\"timestamp\":1700000000.0,"
           "\"order\":1}},\"channels\":{"
        << channels << "},\"stickers\":{}}";
    const CommandRun imported = wrenfold({"import", (data_ / "directory.json").string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
  }

  static Value parsed(const std::string& text) {
    auto result = platform::json::parse(text);
    EXPECT_TRUE(result.ok()) << text;
    return result.ok() ? result.value() : Value();
  }
  // "id state title-or-reason" for each channel of the JSON report.
  static std::vector<std::string> channelsOf(const Value& report) {
    std::vector<std::string> lines;
    const Value* channels = report.find("channels");
    if (!channels || !channels->asArray()) return lines;
    for (const Value& channel : *channels->asArray()) {
      const std::string* title = channel.findString("title");
      const std::string* reason = channel.findString("reason");
      lines.push_back(*channel.findString("id") + " " + *channel.findString("state") + " " +
                      (title ? *title : reason ? *reason : "?"));
    }
    return lines;
  }

  testsupport::TempDir data_;
  std::atomic<bool> renamedIsGone_{false};
  // Last: it stops before what its handlers use goes.
  testsupport::LoopbackServer server_;
};

TEST_F(CheckLinksCommandTest, AChannelWhosePageLosesItsTitleBetweenRunsIsReportedGone) {
  list({"/group", "/renamed"});
  const CommandRun before = wrenfold({"check-links", "--json"});
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(channelsOf(parsed(before.out)),
            (std::vector<std::string>{"group ok v2ray.run", "renamed ok AofieeBot"}));

  renamedIsGone_ = true;
  const CommandRun after = wrenfold({"check-links", "--json"});
  EXPECT_EQ(after.status, 0) << "every page was read: " << after.err;
  const Value report = parsed(after.out);
  EXPECT_EQ(channelsOf(report), (std::vector<std::string>{"group ok v2ray.run", "renamed gone no channel title"}));
  EXPECT_EQ(report.find("gone")->exactInt64(), 1);
  EXPECT_EQ(report.find("ok")->exactInt64(), 1);
}

TEST_F(CheckLinksCommandTest, APageThatCannotBeReadFailsTheRunAndTheTableSaysWhy) {
  list({"/group", "/broken", "/bot"});
  const CommandRun run = wrenfold({"check-links", "--concurrency", "2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("failed  \"broken\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("status 500"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"v2ray.run\" / \"1 069 members, 17 online\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("3 channels: 2 ok, 0 gone, 1 failed to read"), std::string::npos) << run.out;
  EXPECT_LT(run.out.find("broken"), run.out.find("v2ray.run")) << "problems come first";
  EXPECT_NE(run.err.find("checked 3/3, 1 gone or failed"), std::string::npos) << run.err;
}

TEST_F(CheckLinksCommandTest, ItChangesNothing) {
  list({"/group", "/renamed"});
  const CommandRun before = wrenfold({"export"});
  ASSERT_EQ(before.status, 0);
  renamedIsGone_ = true;
  ASSERT_EQ(wrenfold({"check-links"}).status, 0);
  EXPECT_EQ(wrenfold({"export"}).out, before.out);
  EXPECT_FALSE(std::filesystem::exists(data_ / "channel-details.sqlite")) << "the application's cache is left alone";
}

TEST_F(CheckLinksCommandTest, RefusesOptionsItCannotHonour) {
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  const Case cases[] = {
      {{"check-links", "--concurrency", "0"}, "--concurrency takes a whole number from 1 to 64"},
      {{"check-links", "--concurrency", "many"}, "--concurrency takes a whole number from 1 to 64"},
      {{"check-links", "--concurrency"}, "usage: wrenfold check-links"},
      {{"check-links", "--frobnicate"}, "usage: wrenfold check-links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const CommandRun run = wrenfold(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST_F(CheckLinksCommandTest, ADirectoryServiceThatCannotBeReadIsNamedAndNothingIsReported) {
  const CommandRun withoutToken = wrenfold({"check-links", "--server", "http://127.0.0.1:1"});
  EXPECT_EQ(withoutToken.status, 1);
  EXPECT_TRUE(withoutToken.out.empty());
  EXPECT_NE(withoutToken.err.find("no operator token"), std::string::npos) << withoutToken.err;

  ::setenv("WRENFOLD_OPERATOR_TOKEN", "operator-token-for-a-closed-port", 1);
  const CommandRun closedPort = wrenfold({"check-links", "--server", "http://127.0.0.1:1"});
  ::unsetenv("WRENFOLD_OPERATOR_TOKEN");
  EXPECT_EQ(closedPort.status, 1);
  EXPECT_TRUE(closedPort.out.empty());
  EXPECT_NE(closedPort.err.find("cannot read the directory's channels"), std::string::npos) << closedPort.err;
}

}  // namespace
