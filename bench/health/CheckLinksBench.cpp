// `wrenfold check-links`'s reading of a directory: 1,000 channels, each with a saved preview
// page on a loopback server (a process of its own), read at once by 4 and by 16, beside the
// same reads one by one. Prints each concurrency's time against the one-by-one time.
#include <cstdio>
#include <optional>

#include "app/Services/LinkCheck.h"
#include "bench/support/PageServer.h"
#include "bench/support/RatioReporter.h"
#include "platform/runtime/MainQueue.h"
#include "platform/web/CurlPageReader.h"

namespace {

constexpr int kChannels = 1000;

benchsupport::PageServer gServer;

void checkLinks(benchmark::State& state) {
  std::vector<wrenfold::Channel> channels;
  for (int i = 0; i < kChannels; ++i) {
    wrenfold::Channel channel;
    channel.id = "c";
    channel.id += std::to_string(i);
    channel.username = channel.id;
    channel.shareLink = gServer.link(i);
    channels.push_back(std::move(channel));
  }
  wrenfold::LinkCheckSettings settings;
  settings.concurrency = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::optional<std::vector<wrenfold::LinkCheckOutcome>> outcomes;
    // A reader per run, as each `wrenfold check-links` has: connections start cold.
    wrenfold::LinkCheck::start(channels, std::make_shared<platform::web::CurlPageReader>(), settings, {},
                               [&](std::vector<wrenfold::LinkCheckOutcome> all) { outcomes = std::move(all); });
    platform::MainQueue::shared().runUntil([&] { return outcomes.has_value(); }, std::chrono::minutes(10));
    if (!outcomes) {
      state.SkipWithError("the check did not finish");
      break;
    }
    for (const auto& outcome : *outcomes) {
      if (!outcome.info) {
        state.SkipWithError(("a page did not read: " + outcome.failure->reason()).c_str());
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gServer.start()) {
    std::fprintf(stderr, "the page server did not start\n");
    return 1;
  }
  benchmark::RegisterBenchmark("check_links_1000", checkLinks)
      ->Arg(1)
      ->Arg(4)
      ->Arg(16)
      ->Iterations(3)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double one = reporter.realTime("check_links_1000/1/iterations:3/real_time");
  for (const char* concurrency : {"4", "16"}) {
    const double at = reporter.realTime(std::string("check_links_1000/") + concurrency + "/iterations:3/real_time");
    if (one > 0 && at > 0) {
      std::printf("1,000 pages at concurrency %s: %.0f ms; one by one: %.0f ms; %.2fx faster\n", concurrency, at, one,
                  one / at);
    }
  }
  return 0;
}
