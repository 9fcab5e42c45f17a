#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "tests/platform/web/LoopbackServer.h"

namespace {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the built `wrenfold` program with `arguments` (already quoted for the shell).
ProgramRun runWrenfold(const std::string& arguments) {
  const std::string errPath =
      (std::filesystem::temp_directory_path() / ("info-command-test-" + std::to_string(::getpid()) + ".err")).string();
  const std::string command = std::string(WRENFOLD_BINARY) + " " + arguments + " 2>" + errPath;
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t read;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, read);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = testsupport::readFileText(errPath);
  std::filesystem::remove(errPath);
  return run;
}

class InfoCommandTest : public ::testing::Test {
 protected:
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
  testsupport::LoopbackServer server_;
};

TEST_F(InfoCommandTest, PrintsTheRecordAsOneJsonObject) {
  const std::string link = server_.address("/club");
  const ProgramRun run = runWrenfold("info '" + link + "'");
  EXPECT_EQ(run.exitCode, 0) << run.err;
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
    const ProgramRun run = runWrenfold("info '" + c.link + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("wrenfold: no details for " + c.link + ": " + c.why), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\"API Failing\"") != std::string::npos, c.logged) << run.err;
  }
  EXPECT_EQ(runWrenfold("info").exitCode, 2);
}

}  // namespace
