// Channel-details fetches of the saved preview pages from a loopback server run by a process
// of its own: one fetch alone, fifty started at once, and beside them the limit that fifty
// fetches approach on this machine: fifty extractions of the same pages on two threads (a
// fetch's cost on a core is its extraction; the reads wait on the network and hold no thread).
// Prints fifty fetches' wall time against that limit, and the threads this process has.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Services/ChannelInfoFetcher.h"
#include "bench/web/RatioReporter.h"
#include "tests/platform/web/Gzip.h"
#include "tests/platform/web/LoopbackServer.h"

namespace {

const char* const kPages[] = {"channel-verified-durov.html", "group-2023.html", "bot-2021.html", "bot-2019.html"};
constexpr int kPageCount = 4;

std::string gBase;  // "http://127.0.0.1:<port>"

std::string linkOf(int i) { return gBase + "/p" + std::to_string(i % kPageCount); }

// The child process: serves page i at /p<i>, compressed once with gzip as the real server
// sends it (the test server would compress every response anew, with brotli, and that is no
// part of a fetch's cost), with connections kept alive. Writes its port to `ready`, then serves
// until `stop` closes (the parent closed it, or ended).
void serve(int ready, int stop) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  testsupport::LoopbackServer server(testsupport::LoopbackServer::Connections::KeptAlive);
  for (int i = 0; i < kPageCount; ++i) {
    const std::string compressed = testsupport::gzip(testsupport::telegramFixture(kPages[i]));
    server.server().Get("/p" + std::to_string(i), [compressed](const auto&, auto& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(compressed, "application/octet-stream");
    });
  }
  server.start();
  const int port = server.port();
  if (write(ready, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) return;
  close(ready);
  char byte;
  while (read(stop, &byte, 1) > 0) {
  }
}

// Starts `count` fetches at once and waits until every completion has come.
void fetchAtOnce(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    int succeeded = 0;
    for (int i = 0; i < count; ++i) {
      wrenfold::ChannelInfoFetcher::fetchChannelInfo(linkOf(i), i, [&](std::optional<wrenfold::ChannelInfo> info,
                                                                       std::optional<wrenfold::ChannelInfoFailure>) {
        std::lock_guard lock(mutex);
        ++done;
        if (info) ++succeeded;
        finished.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done == count; });
    if (succeeded != count) state.SkipWithError("a fetch failed");
  }
}

// `count` extractions of the same pages, shared out over two threads started for the purpose.
void extractOnTwoThreads(benchmark::State& state, const std::vector<std::string>* pages) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<int> failed{0};
    const auto extractShare = [&](int first) {
      for (int i = first; i < count; i += 2) {
        if (!wrenfold::extractChannelInfo((*pages)[i % kPageCount], linkOf(i), i)) ++failed;
      }
    };
    std::thread other(extractShare, 1);
    extractShare(0);
    other.join();
    if (failed) state.SkipWithError("an extraction failed");
  }
}

int threadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The server's process is made before this one starts any thread.
  int ready[2];
  int stop[2];
  if (pipe(ready) != 0 || pipe(stop) != 0) return 1;
  const pid_t server = fork();
  if (server < 0) return 1;
  if (server == 0) {
    close(ready[0]);
    close(stop[1]);
    serve(ready[1], stop[0]);
    _exit(0);
  }
  close(ready[1]);
  close(stop[0]);
  int port = 0;
  if (read(ready[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) {
    std::fprintf(stderr, "the page server did not start\n");
    return 1;
  }
  close(ready[0]);
  gBase = "http://127.0.0.1:" + std::to_string(port);

  std::vector<std::string> pages;
  for (const char* name : kPages) pages.push_back(testsupport::telegramFixture(name));

  benchmark::RegisterBenchmark("fetch_at_once", fetchAtOnce)
      ->Arg(1)
      ->Arg(50)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("extract_on_two_threads", extractOnTwoThreads, &pages)
      ->Arg(50)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  const int threadsBefore = threadsOfThisProcess();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const int threadsAfter = threadsOfThisProcess();

  close(stop[1]);
  waitpid(server, nullptr, 0);

  const double one = reporter.realTime("fetch_at_once/1/real_time");
  const double fifty = reporter.realTime("fetch_at_once/50/real_time");
  const double limit = reporter.realTime("extract_on_two_threads/50/real_time");
  if (one > 0 && fifty > 0 && limit > 0) {
    std::printf("\nfifty fetches at once: %.2f ms wall; fifty extractions on two threads: %.2f ms; ratio %.2f "
                "(one fetch alone: %.2f ms)\n",
                fifty, limit, fifty / limit, one);
  }
  std::printf("threads in this process: %d before the first fetch, %d after all of them\n", threadsBefore,
              threadsAfter);
  return 0;
}
