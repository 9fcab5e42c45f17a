// A device's stream followed by the stock EventSource client from npm (sse-client/follow.mjs,
// run by node) against a `wrenfold serve` process: the stream ends when its token expires, the
// client reconnects on its own with Last-Event-ID, and the push sent meanwhile arrives once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "service/Schema.h"
#include "service/auth/IdTokens.h"
#include "service/auth/ServiceKeys.h"
#include "service/pg/Migrations.h"
#include "tests/service/PgTestDatabase.h"
#include "tests/service/ServeProcess.h"
#include "tests/service/ServiceClient.h"

namespace {

using namespace std::chrono_literals;

const std::string kClientDir = WRENFOLD_SOURCE_DIR "/tests/service/sse-client";

// follow.mjs under node, spoken to by lines on its standard input and output.
class StockClient {
 public:
  explicit StockClient(const std::vector<std::string>& arguments) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> args{"node", kClientDir + "/follow.mjs"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (::posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~StockClient() {
    say("quit");
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) {
      const auto deadline = std::chrono::steady_clock::now() + 5s;
      int status = 0;
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(20ms);
      }
    }
  }
  StockClient(const StockClient&) = delete;
  StockClient& operator=(const StockClient&) = delete;

  bool started() const { return pid_ > 0; }
  void say(const std::string& line) {
    const std::string text = line + "\n";
    if (input_ >= 0) (void)::write(input_, text.data(), text.size());
  }
  // Waits up to `timeout` for the line `expected`; the lines read meanwhile are kept.
  bool waitForLine(const std::string& expected, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      for (size_t at = 0; at < lines_.size(); ++at) {
        if (lines_[at] == expected) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got <= 0) return false;
      pending_.append(buffer, static_cast<size_t>(got));
      for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
      }
    }
  }
  // Every line read so far that starts with `prefix`.
  std::vector<std::string> linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : lines_) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }
  std::string transcript() const {
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    return text;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
};

TEST(StockClientReplayTest, APushSentWhileTheDeviceReconnectsArrivesOnce) {
  ASSERT_TRUE(std::filesystem::exists(kClientDir + "/node_modules/eventsource"))
      << "the stock client is not installed: run tests/service/sse-client/install.sh";
  testsupport::PgTestDatabase database;
  REQUIRE_TEST_CLUSTER(database);
  auto connection = database.connect();
  ASSERT_TRUE(service::pg::migrate(*connection, service::schemaMigrations()).ok);
  const std::string operatorToken = service::auth::replaceOperatorToken(*connection).value();
  const std::string secret = service::auth::loadSigningSecret(*connection).value();
  testsupport::ServeProcess service(database.conninfo());
  ASSERT_FALSE(service.url().empty());
  const auto sendPush = [&](const std::string& title) {
    auto sent = testsupport::callService(service.url(), "POST", "/v1/push/send",
                                         R"({"topic": "all", "title": ")" + title + R"(", "body": "b"})", operatorToken);
    EXPECT_EQ(sent.status, 200) << sent.body;
    const size_t at = sent.body.find("messages/");
    return at == std::string::npos ? std::string() : sent.body.substr(at + 9, sent.body.find('"', at) - at - 9);
  };
  // The device's first ID token has six seconds left; its stream ends then.
  const auto issuedAgo = [&](int64_t seconds) {
    return service::auth::IdTokens(secret, [seconds] { return service::auth::IdTokens::systemClock()() - seconds; })
        .issue("device-1");
  };
  const std::string expiring = issuedAgo(service::auth::IdTokens::kLifetimeSeconds - 6);

  StockClient client({service.url(), "all", expiring});
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(client.waitForLine("open")) << client.transcript();
  const std::string one = sendPush("one");
  ASSERT_TRUE(client.waitForLine("push " + one + " one")) << client.transcript();

  ASSERT_TRUE(client.waitForLine("error")) << "the stream outlived its token\n" << client.transcript();
  const std::string two = sendPush("two");
  // The client reconnects by itself with a fresh token, naming the last push it had.
  client.say("token " + issuedAgo(0));
  ASSERT_TRUE(client.waitForLine("connect 2 last-event-id=" + one)) << client.transcript();
  ASSERT_TRUE(client.waitForLine("push " + two + " two")) << client.transcript();
  const std::string three = sendPush("three");
  ASSERT_TRUE(client.waitForLine("push " + three + " three")) << client.transcript();

  const std::vector<std::string> expected{"push " + one + " one", "push " + two + " two", "push " + three + " three"};
  EXPECT_EQ(client.linesStartingWith("push "), expected) << client.transcript();
  EXPECT_EQ(client.linesStartingWith("open").size(), 2u) << client.transcript();
}

}  // namespace
