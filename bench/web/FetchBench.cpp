// Fetches of a saved preview page from a loopback server: one alone, and fifty started at
// once. Prints the wall time of fifty against one and the most fetch threads alive at once.
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "Services/ChannelInfoFetcher.h"
#include "bench/web/RatioReporter.h"
#include "platform/runtime/SerialQueue.h"
#include "tests/platform/web/Gzip.h"
#include "tests/platform/web/LoopbackServer.h"

namespace {

testsupport::LoopbackServer* gServer = nullptr;

// Starts `count` fetches at once and waits until every completion has come.
void fetchAtOnce(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string link = gServer->address("/durov");
  int peak = 0;
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;
    int succeeded = 0;
    platform::SerialQueue::resetPeakThreads();
    for (int i = 0; i < count; ++i) {
      wrenfold::ChannelInfoFetcher::fetchChannelInfo(link, i, [&](std::optional<wrenfold::ChannelInfo> info,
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
    peak = std::max(peak, platform::SerialQueue::peakThreads());
  }
  state.counters["fetch_threads_peak"] = peak;
}

}  // namespace

int main(int argc, char** argv) {
  testsupport::LoopbackServer server;
  const std::string page = testsupport::telegramFixture("channel-verified-durov.html");
  // Compressed once with gzip, as the real server sends it. The test server would compress
  // every text response anew (with brotli, as the reader accepts it), and that work, done in
  // this same process, would swamp the fetches' own; a type it does not compress avoids it.
  const std::string compressed = testsupport::gzip(page);
  server.server().Get("/durov", [&compressed](const auto&, auto& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(compressed, "application/octet-stream");
  });
  server.start();
  gServer = &server;

  benchmark::RegisterBenchmark("fetch_at_once", fetchAtOnce)->Arg(1)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double one = reporter.realTime("fetch_at_once/1/real_time");
  const double fifty = reporter.realTime("fetch_at_once/50/real_time");
  if (one > 0 && fifty > 0) {
    std::printf("\nfifty fetches at once: %.2f ms wall, one fetch: %.2f ms, ratio %.2f, fetch threads at peak %.0f\n",
                fifty, one, fifty / one, reporter.counter("fetch_at_once/50/real_time", "fetch_threads_peak"));
  }
  return 0;
}
