// What the toolkit costs on the main thread: scrolling a long list (visible rows and cell
// reuse) and the shell's view of a whole window (layout pass plus JSON snapshot).
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "app/App/TabBarViewController.h"
#include "platform/json/JsonFile.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Paths.h"
#include "platform/services/ServiceSet.h"
#include "platform/services/auth/Authentication.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/database/TreeStore.h"
#include "platform/services/keystore/KeyStore.h"
#include "platform/services/messaging/Messaging.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewSnapshot.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;

class LongList : public ui::TableViewDataSource {
 public:
  explicit LongList(size_t rows) : rows_(rows) {}
  size_t numberOfRows(ui::TableView&, size_t) override { return rows_; }
  std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, ui::IndexPath path) override {
    auto cell = table.dequeueReusableCell("Row", path);
    cell->textLabel()->setText("row " + std::to_string(path.row));
    return cell;
  }

 private:
  size_t rows_;
};

// One scroll step of 37 points over a list of N rows of 100 points: new offset, layout
// (cells leave and enter), visible rows.
void BM_ScrollLongList(benchmark::State& state) {
  auto list = std::make_shared<LongList>(static_cast<size_t>(state.range(0)));
  auto table = std::make_shared<ui::TableView>();
  table->setFrame({0, 0, 390, 761});
  table->setRowHeight(100);
  table->registerClass<ui::TableViewCell>("Row");
  table->setDataSource(list);
  double offset = 0;
  const double end = table->rectForRow({0, static_cast<size_t>(state.range(0)) - 1}).maxY() - 761;
  for (auto _ : state) {
    offset += 37;
    if (offset > end) offset = 0;
    table->userEndedDragging({0, offset}, false);
    benchmark::DoNotOptimize(table->indexPathsForVisibleRows());
  }
}
BENCHMARK(BM_ScrollLongList)->Arg(100)->Arg(10'000)->Arg(1'000'000);

// The services the tab bar's screens read, in memory: the demo directory in the database, a key
// store, local sign-in and messaging.
void configureInMemoryServices() {
  namespace services = platform::services;
  if (services::servicesConfigured()) return;
  auto demo = platform::json::readJsonFile(WRENFOLD_SOURCE_DIR "/resources/demo-directory.json");
  services::ServiceSet set;
  set.database = std::make_shared<services::EmbeddedDatabase>(
      services::TreeStore::inMemory(demo.ok() ? demo.value() : platform::json::Value()));
  set.keyStore = std::make_shared<services::MemoryKeyStore>();
  set.auth = std::make_shared<services::LocalAuthentication>();
  set.messaging = std::make_shared<services::LocalMessaging>();
  services::configureServices(set);
}

// The shell's frame: the tab bar window, its Home screen showing the demo directory, laid out
// and written as a JSON tree.
void BM_SnapshotTabBarWindow(benchmark::State& state) {
  platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", "/tmp"});
  configureInMemoryServices();
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(std::make_shared<wrenfold::TabBarViewController>());
  window->layoutIfNeeded();
  // The directory load and the category icons (decoded off the main thread) answer on the
  // main queue: half a second settles them.
  for (int settle = 0; settle < 50; ++settle) {
    platform::MainQueue::shared().runUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  size_t bytes = 0;
  for (auto _ : state) {
    window->setNeedsLayout();
    auto text = platform::json::serialize(ui::snapshotTree(*window));
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SnapshotTabBarWindow);

}  // namespace

BENCHMARK_MAIN();
