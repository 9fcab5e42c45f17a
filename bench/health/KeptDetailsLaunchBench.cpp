// A launch straight to a Channel list of 40 channels: the time until every visible row shows
// its channel's details, when the details cache file keeps all 40 (read in an earlier run)
// and when there is none (every visible page read from a loopback server, a process of its
// own). Prints the two against each other.
#include <cstdio>
#include <filesystem>

#include "app/Services/StoreCache.h"
#include "app/Services/StoreCacheFile.h"
#include "app/ViewControllers/Channel/ChannelListViewController.h"
#include "app/App/ScreenFactory.h"
#include "app/Cells/ChannelInfoCell.h"
#include "app/Models/AppViewModel.h"
#include "bench/support/PageServer.h"
#include "bench/support/RatioReporter.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Paths.h"
#include "platform/services/ServiceSet.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kChannels = 40;

benchsupport::PageServer gServer;
std::filesystem::path gData;

wrenfold::ChannelList channels() {
  std::vector<wrenfold::Channel> list;
  for (int i = 0; i < kChannels; ++i) {
    wrenfold::Channel channel;
    channel.id = "c";
    channel.id += std::to_string(i);
    channel.username = channel.id;
    channel.categoryId = "tech";
    channel.order = i;
    channel.shareLink = gServer.link(i);
    list.push_back(std::move(channel));
  }
  return list;
}

bool everyVisibleRowFilled(wrenfold::ChannelListViewController& list) {
  const auto cells = list.tableView->visibleCells();
  if (cells.empty()) return false;
  for (const auto& cell : cells) {
    auto row = std::dynamic_pointer_cast<wrenfold::ChannelInfoCell>(cell);
    if (!row || row->titleLabel->text() == wrenfold::ChannelInfoCell::kLoadingText) return false;
  }
  return true;
}

// The application's launch as far as the details cache goes, then the list opened at once.
// Returns when every visible row is filled.
bool launchToList(wrenfold::AppViewModel& model, const std::filesystem::path& file,
                  std::shared_ptr<wrenfold::StoreCacheFile>* kept) {
  wrenfold::StoreCache& cache = wrenfold::StoreCache::shared();
  cache.keepInFile(nullptr);
  cache.cache.clear();
  cache.readAt.clear();
  cache.gone.clear();
  *kept = std::make_shared<wrenfold::StoreCacheFile>(file);
  cache.keepInFile(*kept);

  auto list = wrenfold::instantiateScreen<wrenfold::ChannelListViewController>(wrenfold::kMainLayout);
  list->viewModel = &model;
  wrenfold::Category tech;
  tech.id = "tech";
  tech.title = "Tech";
  list->category = tech;
  auto window = std::make_shared<platform::ui::Window>();
  auto stack = platform::ui::NavigationController::make(list);
  stack->setNavigationBarHidden(true);
  window->setRootViewController(stack);
  window->layoutIfNeeded();
  return platform::MainQueue::shared().runUntil([&] { return everyVisibleRowFilled(*list); },
                                                std::chrono::seconds(60));
}

void waitForWrites(const std::shared_ptr<wrenfold::StoreCacheFile>& file) {
  bool written = false;
  file->whenWritten([&] { written = true; });
  platform::MainQueue::shared().runUntil([&] { return written; }, std::chrono::seconds(60));
}

void launch(benchmark::State& state, bool keptDetails) {
  wrenfold::AppViewModel& model = wrenfold::AppViewModel::shared();
  model.channels = channels();
  const std::filesystem::path file = gData / (keptDetails ? "kept.sqlite" : "empty.sqlite");
  std::shared_ptr<wrenfold::StoreCacheFile> kept;
  if (keptDetails) {
    // An earlier run that read every page, scrolling through the whole list.
    std::filesystem::remove(file);
    wrenfold::StoreCache::shared().keepInFile(std::make_shared<wrenfold::StoreCacheFile>(file));
    std::vector<wrenfold::StoreCacheFile::Record> records;
    for (int i = 0; i < kChannels; ++i) {
      auto page = testsupport::telegramFixture(benchsupport::PageServer::kPages[i % 4]);
      auto info = wrenfold::extractChannelInfo(page, gServer.link(i), i);
      if (!info) {
        state.SkipWithError("a saved page did not extract");
        return;
      }
      records.push_back({gServer.link(i), info.value(), platform::MainQueue::shared().now()});
    }
    auto earlier = std::make_shared<wrenfold::StoreCacheFile>(file);
    earlier->keep(records);
    waitForWrites(earlier);
  }
  for (auto _ : state) {
    if (!keptDetails) {
      state.PauseTiming();
      std::filesystem::remove(file);
      state.ResumeTiming();
    }
    if (!launchToList(model, file, &kept)) {
      state.SkipWithError("the rows were not filled");
      break;
    }
    state.PauseTiming();
    // The run ends: what it kept reaches its file before the next run starts.
    wrenfold::StoreCache::shared().keepInFile(nullptr);
    waitForWrites(kept);
    kept.reset();
    platform::MainQueue::shared().runUntilIdle();
    state.ResumeTiming();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!gServer.start()) {
    std::fprintf(stderr, "the page server did not start\n");
    return 1;
  }
  gData = std::filesystem::temp_directory_path() / ("wrenfold-bench-kept-" + std::to_string(getpid()));
  platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", gData});
  platform::createPrivateFolder(gData);
  // The directory model reads through the services; the list is given its channels directly.
  platform::services::ServiceSet services;
  services.database = std::make_shared<platform::services::EmbeddedDatabase>(platform::services::TreeStore::inMemory());
  platform::services::configureServices(services);

  benchmark::RegisterBenchmark("launch_to_list/kept_details", launch, true)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("launch_to_list/empty_cache", launch, false)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double kept = reporter.realTime("launch_to_list/kept_details/real_time");
  const double empty = reporter.realTime("launch_to_list/empty_cache/real_time");
  if (kept > 0 && empty > 0) {
    std::printf("every visible row filled: %.2f ms from kept details, %.2f ms with an empty cache; %.1fx sooner\n",
                kept, empty, empty / kept);
  }
  std::error_code ec;
  std::filesystem::remove_all(gData, ec);
  return 0;
}
