// `wrenfold serve`'s settings on its command line: its help lists them with their defaults, and
// a bad one stops it at once with the reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Outcome {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// Runs `wrenfold serve` once for each of `argumentLists` (fixed text of this file, quoted for
// the shell), all at once: each stops at its settings, before any database is reached.
std::vector<Outcome> serve(const std::vector<std::string>& argumentLists) {
  std::vector<FILE*> pipes;
  for (const std::string& arguments : argumentLists) {
    pipes.push_back(::popen((std::string(WRENFOLD_BINARY) + " serve " + arguments + " 2>&1").c_str(), "r"));
  }
  std::vector<Outcome> outcomes(pipes.size());
  for (size_t i = 0; i < pipes.size(); ++i) {
    if (!pipes[i]) continue;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipes[i])) > 0) outcomes[i].output.append(buffer, got);
    const int status = ::pclose(pipes[i]);
    outcomes[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return outcomes;
}

TEST(ServeSettingsTest, HelpListsEverySettingWithItsDefault) {
  const Outcome help = serve({"--help"}).front();
  EXPECT_EQ(help.exitCode, 0);
  for (const char* expected :
       {"--limit NAME=VALUE", "--trusted-proxy ADDRESS", "--push-topic NAME", "default: all", "streams-per-account=2",
        "streams-per-address=256", "connections-per-address=512", "new-connections-per-address-per-second=200",
        "body-seconds=30", "replay-pushes=100", "replay-hours=24"}) {
    EXPECT_NE(help.output.find(expected), std::string::npos) << expected << " missing from\n" << help.output;
  }
}

TEST(ServeSettingsTest, ABadSettingStopsServeWithItsReason) {
  struct Case {
    std::string arguments;
    std::string says;
  };
  const Case cases[] = {
      {"--limit nope=3", "unknown limit \"nope\"; the limits are sign-ups-per-address-per-hour,"},
      {"--limit replay-pushes=5 --limit streams-per-account=0",
       "--limit streams-per-account takes a whole number from 1 to 1000000000"},
      {"--trusted-proxy proxy.example", "--trusted-proxy takes an address or a range like 10.0.0.0/8"},
      {"--trusted-proxy 10.0.0.0/33", "not \"10.0.0.0/33\""},
      {"--trusted-proxy fd00::/129", "not \"fd00::/129\""},
      {"--trusted-proxy 10.0.0.0/", "not \"10.0.0.0/\""},
      {"--trusted-proxy", "not \"\""},
      {"--push-topic 'two words'", "--push-topic takes a name of 1 to 900 letters, digits and -_.~%"},
      {"--push-topic " + std::string(901, 't'), "--push-topic takes a name"},
  };
  std::vector<std::string> argumentLists;
  for (const Case& c : cases) argumentLists.push_back(c.arguments + " --database 'host=/nonexistent'");
  const std::vector<Outcome> outcomes = serve(argumentLists);
  for (size_t i = 0; i < outcomes.size(); ++i) {
    EXPECT_EQ(outcomes[i].exitCode, 2) << cases[i].arguments << "\n" << outcomes[i].output;
    EXPECT_NE(outcomes[i].output.find(cases[i].says), std::string::npos) << cases[i].arguments << "\n" << outcomes[i].output;
  }
}

}  // namespace
