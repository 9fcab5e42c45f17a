// Channel-details fetches of the saved preview pages from a loopback server run by a process
// of its own: one fetch alone, fifty started at once, and beside them the limit that fifty
// fetches approach on this machine: fifty extractions of the same pages on two threads (a
// fetch's cost on a core is its extraction; the reads wait on the network and hold no thread).
// Prints fifty fetches' wall time against that limit, and the threads this process has.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Services/ChannelInfoFetcher.h"
#include "bench/support/PageServer.h"
#include "bench/support/RatioReporter.h"

namespace {

using benchsupport::PageServer;

PageServer gServer;

// Starts `count` fetches at once and waits until every completion has come.
void fetchAtOnce(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    int succeeded = 0;
    for (int i = 0; i < count; ++i) {
      wrenfold::ChannelInfoFetcher::fetchChannelInfo(
          gServer.link(i), i, [&](std::optional<wrenfold::ChannelInfo> info, std::optional<wrenfold::ChannelInfoFailure>) {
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
        const std::string& page = (*pages)[static_cast<size_t>(i) % pages->size()];
        if (!wrenfold::extractChannelInfo(page, gServer.link(i), i)) ++failed;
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
  if (!gServer.start()) {
    std::fprintf(stderr, "the page server did not start\n");
    return 1;
  }
  std::vector<std::string> pages;
  for (const char* name : PageServer::kPages) pages.push_back(testsupport::telegramFixture(name));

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
