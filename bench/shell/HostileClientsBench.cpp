// The shell's server beside hostile clients on loopback, measured against the server of the
// shell's fixture window started as a child process (a new one for each scenario):
// - how long the page's own request (GET tree) takes alone, and beside 16 slow connections
//   (a head sent a byte a second), 300 idle ones and 300 slow ones;
// - 100 event streams requested at once: how many are admitted, refused (503) or left
//   unanswered, how long until the last answer, and the page's request meanwhile;
// - how long a stream slot stays taken after its client vanished.
//   bench_shell_hostile_clients [--wait SECONDS] [--only alone|slow|streams|vanished]
// (--wait: how long to wait for an answer, 30 s; --only: one scenario with the page alone)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::LoopbackSocket;
using testsupport::rawRequest;

std::chrono::milliseconds gWait{30000};

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The fixture server in a child process with a data folder of its own.
class FixtureServer {
 public:
  FixtureServer() {
    data_ = std::filesystem::temp_directory_path() / ("wrenfold-hostile-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    int out[2];
    if (::pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = WRENFOLD_FIXTURE_SERVER;
    std::vector<char*> argv = {program.data(), nullptr};
    std::vector<std::string> environment = {"WRENFOLD_DATA_DIR=" + data_.string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)(/[0-9a-f]{64}/))"))) {
      std::fprintf(stderr, "the fixture server printed no address: %s\n", line.c_str());
      std::abort();
    }
    port = static_cast<uint16_t>(std::stoi(match[1]));
    page = match[2];
  }
  ~FixtureServer() {
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        remove();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    remove();
  }

  uint16_t port = 0;
  std::string page;

 private:
  void remove() {
    std::error_code ignored;
    std::filesystem::remove_all(data_, ignored);
  }
  std::filesystem::path data_;
  pid_t pid_ = -1;
};

// The time of one GET of the tree on a new connection; none when no answer came in time.
std::optional<double> pageRequest(const FixtureServer& server) {
  const auto start = Clock::now();
  LoopbackSocket socket(server.port);
  if (!socket.send(rawRequest("GET", server.page + "tree", server.port), gWait)) return std::nullopt;
  const auto answer = socket.readResponse(gWait);
  if (!answer || answer->status != 200) return std::nullopt;
  return millisecondsSince(start);
}

std::string describe(std::optional<double> time, double alone) {
  if (!time) return "no answer within " + std::to_string(gWait.count() / 1000) + " s";
  char text[96];
  std::snprintf(text, sizeof text, "%.2f ms (%.1f times alone)", *time, *time / alone);
  return text;
}

// Connections that begin a request without the token and then send one byte of a header a
// second (`drip`), or nothing at all, for as long as they live.
class SlowClients {
 public:
  SlowClients(const FixtureServer& server, size_t count, bool drip) {
    for (size_t i = 0; i < count; ++i) {
      sockets_.emplace_back(server.port);
      if (drip) sockets_.back().send("GET / HTTP/1.1\r\nX-Slow: ");
    }
    if (drip) {
      dripper_ = std::thread([this] {
        while (!done_) {
          for (auto& socket : sockets_) socket.send("a", std::chrono::milliseconds(10));
          for (int i = 0; i < 20 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      });
    }
    // Lets the server take them in before the page's request comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ~SlowClients() {
    done_ = true;
    if (dripper_.joinable()) dripper_.join();
  }

 private:
  std::vector<LoopbackSocket> sockets_;
  std::atomic<bool> done_{false};
  std::thread dripper_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double pageAlone() {
  FixtureServer server;
  std::vector<double> times;
  for (int i = 0; i < 21; ++i) {
    if (auto time = pageRequest(server)) times.push_back(*time);
  }
  return times.empty() ? 0 : median(times);
}

void slowConnections(double alone) {
  struct Scenario {
    const char* name;
    size_t count;
    bool drip;
  };
  for (const Scenario& scenario : {Scenario{"16 slow connections", 16, true}, Scenario{"300 idle connections", 300, false},
                                   Scenario{"300 slow connections", 300, true}}) {
    FixtureServer server;
    SlowClients clients(server, scenario.count, scenario.drip);
    std::printf("the page's request beside %s: %s\n", scenario.name, describe(pageRequest(server), alone).c_str());
    std::fflush(stdout);
  }
}

void hundredStreams(double alone) {
  FixtureServer server;
  std::vector<LoopbackSocket> streams;
  const auto start = Clock::now();
  for (int i = 0; i < 100; ++i) {
    streams.emplace_back(server.port);
    streams.back().send(rawRequest("GET", server.page + "events", server.port));
  }
  auto pageAnswer = std::async(std::launch::async, [&server] { return pageRequest(server); });
  int admitted = 0, refused = 0, silent = 0;
  double last = 0;
  for (auto& stream : streams) {
    const auto left = std::max(std::chrono::milliseconds(0),
                               gWait - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
    const auto head = stream.receiveUntil([](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; },
                                          left);
    if (head.find("\r\n\r\n") == std::string::npos) {
      ++silent;
      continue;
    }
    last = std::max(last, millisecondsSince(start));
    (head.compare(0, 12, "HTTP/1.1 200") == 0 ? admitted : refused)++;
  }
  const auto page = pageAnswer.get();
  std::printf("100 streams requested at once: %d admitted, %d refused, %d unanswered within %lld s; "
              "last answer after %.1f ms; the page's request meanwhile: %s\n",
              admitted, refused, silent, static_cast<long long>(gWait.count() / 1000), last,
              describe(page, alone).c_str());
  std::fflush(stdout);
}

void vanishedStreamSlot() {
  FixtureServer server;
  std::vector<LoopbackSocket> streams;
  for (int i = 0; i < 8; ++i) {
    streams.emplace_back(server.port);
    streams.back().send(rawRequest("GET", server.page + "events", server.port));
    streams.back().receiveUntil([](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; }, gWait);
  }
  const auto start = Clock::now();
  streams.front().reset();
  std::optional<double> freed;
  while (Clock::now() - start < gWait) {
    LoopbackSocket probe(server.port);
    probe.send(rawRequest("GET", server.page + "events", server.port));
    const auto head = probe.receiveUntil([](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; },
                                         gWait);
    if (head.compare(0, 12, "HTTP/1.1 200") == 0) {
      freed = millisecondsSince(start);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (freed) {
    std::printf("a vanished stream's slot is free again after %.1f ms\n", *freed);
  } else {
    std::printf("a vanished stream's slot is still taken after %lld s\n", static_cast<long long>(gWait.count() / 1000));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--wait") gWait = std::chrono::seconds(std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--only") only = argv[i + 1];
  }
  const double alone = pageAlone();
  std::printf("the page's request alone: %.2f ms (median of 21)\n", alone);
  if (only.empty() || only == "slow") slowConnections(alone);
  if (only.empty() || only == "streams") hundredStreams(alone);
  if (only.empty() || only == "vanished") vanishedStreamSlot();
  return 0;
}
