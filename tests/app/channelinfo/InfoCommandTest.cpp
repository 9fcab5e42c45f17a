#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/web/LoopbackServer.h"
#include "tests/support/CommandRun.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::CommandRun;

class InfoCommandTest : public ::testing::Test {
 protected:
  // Runs the built program on a data folder of this test's.
  CommandRun runWrenfold(std::vector<std::string> args) { return testsupport::wrenfold(data_.path(), std::move(args)); }

  void SetUp() override {
    server_.server().Get("/club", [](const auto&, auto& res) {
      res.set_content(R"(<div class="tgme_page_title"><span>Tom &amp; Jerry's "Club" &#x1F431;</span></div>
<div class="tgme_page_extra">12 345 members</div><img class="tgme_page_photo_image" src="https://cdn/club.jpg">)",
                      "text/html");
    });
    server_.server().Get("/missing", [](const auto&, auto& res) { res.status = 404; });
    server_.server().Get("/nameless", [](const auto&, auto& res) {
      res.set_content("<div class=\"tgme_page\">no channel here</div>", "text/html");
    });
    server_.start();
  }
  testsupport::TempDir data_;
  testsupport::LoopbackServer server_;
};

TEST_F(InfoCommandTest, PrintsTheRecordAsOneJsonObject) {
  const std::string link = server_.address("/club");
  const CommandRun run = runWrenfold({"info", link});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"shareLink\":\"" + link +
                         "\",\"username\":\"club\",\"title\":\"Tom & Jerry's \\\"Club\\\" \xF0\x9F\x90\xB1\","
                         "\"description\":\"\",\"imageUrl\":\"https://cdn/club.jpg\",\"members\":\"12 345 members\","
                         "\"isVerified\":true,\"order\":0}\n");
}

TEST_F(InfoCommandTest, PrintsNothingAndSaysWhyWhenTheFetchDeliversNothing) {
  struct Case {
    std::string link;
    std::string why;  // on standard error, after the link
    bool logged;      // the application's own "API Failing" line
  };
  const Case cases[] = {
      {server_.address("/missing"), "status 404", true},
      {server_.address("/nameless"), "no channel title", true},
      {"http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/gone", "connection failed: ", true},
      {"ftp://127.0.0.1/channel", "refused scheme", true},
      {"not a link", "not an address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const CommandRun run = runWrenfold({"info", c.link});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("wrenfold: no details for \"" + c.link + "\": \"" + c.why), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\"API Failing\"") != std::string::npos, c.logged) << run.err;
  }
  EXPECT_EQ(runWrenfold({"info"}).status, 2);
}

}  // namespace
