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

TEST_F(InfoCommandTest, PrintsNothingAndFailsWhenTheFetchDeliversNothing) {
  const ProgramRun unreadable = runWrenfold("info '" + server_.address("/missing") + "'");
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_NE(unreadable.err.find("\"API Failing\""), std::string::npos) << unreadable.err;

  const ProgramRun notALink = runWrenfold("info 'not a link'");
  EXPECT_EQ(notALink.exitCode, 1);
  EXPECT_EQ(notALink.out, "");
  EXPECT_EQ(notALink.err.find("API Failing"), std::string::npos) << notALink.err;

  EXPECT_EQ(runWrenfold("info").exitCode, 2);
}

}  // namespace
