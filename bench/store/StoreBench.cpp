// Directory load and request submission against the embedded store, beside a bare simdjson
// parse of the same channel bytes.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <unistd.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <map>
#include <random>

#include "Models/AppViewModel.h"
#include "Models/ChannelRequest.h"
#include "Network/NetworkHandler.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Uuid.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/database/JsonTreeStore.h"

// Heap bytes in use, and the most in use since the last reset, counted through operator new.
std::atomic<int64_t> gHeapInUse{0};
std::atomic<int64_t> gHeapPeak{0};

void* countedAllocate(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const int64_t now = gHeapInUse += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = gHeapPeak.load();
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void countedFree(void* p) {
  if (!p) return;
  gHeapInUse -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}

void* operator new(size_t size) { return countedAllocate(size); }
void* operator new[](size_t size) { return countedAllocate(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }

namespace {

using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
namespace services = platform::services;

struct Dataset {
  std::filesystem::path folder;
  std::shared_ptr<services::JsonTreeStore> store;
  std::string channelBytes;  // the `channels` node as JSON text
};

Value makeTree(int channels, int requests) {
  std::mt19937 random(42);
  Object categories;
  for (int i = 0; i < 10; ++i) {
    categories.appendUnique("cat" + std::to_string(i),
                            Value::object(Object{{"title", Value::string("Category " + std::to_string(i))},
                                                 {"subtitle", Value::string("Channels about topic " + std::to_string(i))},
                                                 {"icon", Value::string("https://example.org/icons/" + std::to_string(i) + ".png")},
                                                 {"timestamp", Value::number(1700000000.5 + i)},
                                                 {"order", Value::integer(i)}}));
  }
  Object channelNodes;
  channelNodes.reserve(channels);
  for (int i = 0; i < channels; ++i) {
    const std::string username = "channel_" + std::to_string(i);
    Array terms;
    for (int t = 0; t < 5; ++t) terms.push_back(Value::string("Term" + std::to_string(random() % 5000)));
    channelNodes.appendUnique(platform::makeUuid(),
                              Value::object(Object{{"username", Value::string(username)},
                                                   {"categoryId", Value::string("cat" + std::to_string(random() % 10))},
                                                   {"origin", Value::string("admin")},
                                                   {"shareLink", Value::string("https://t.me/" + username)},
                                                   {"terms", Value::array(std::move(terms))},
                                                   {"timestamp", Value::number(1700000000.25 + i)},
                                                   {"order", Value::integer(static_cast<int64_t>(random() % 1000000))}}));
  }
  Object requestNodes;
  for (int i = 0; i < requests; ++i) {
    const std::string id = platform::makeUuid();
    wrenfold::ChannelRequest request{
        wrenfold::Channel{id, "cat1", {"A"}, "proposed_" + std::to_string(i), "https://t.me/proposed_" + std::to_string(i),
                          "user", 1700000000.5, 0},
        "DEVICE-" + std::to_string(i % 500), wrenfold::ChannelRequest::Status::pending, 1700000000.5 + i};
    requestNodes.appendUnique(id, *wrenfold::jsonObject(request));
  }
  Object root{{"categories", Value::object(std::move(categories))}, {"channels", Value::object(std::move(channelNodes))}};
  if (requests > 0) root.set("channelRequest", Value::object(std::move(requestNodes)));
  return Value::object(std::move(root));
}

Dataset& dataset(int channels, int requests) {
  static std::map<std::pair<int, int>, Dataset> cache;
  auto key = std::make_pair(channels, requests);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Dataset data;
  data.folder = std::filesystem::temp_directory_path() /
                ("wrenfold-bench-" + std::to_string(::getpid()) + "-" + std::to_string(channels));
  std::filesystem::create_directories(data.folder);
  std::string error;
  const Value tree = makeTree(channels, requests);
  {
    auto writer = services::JsonTreeStore::open(data.folder / "tree.log", &error);
    writer->seedIfEmpty(tree, &error);
  }
  data.store = services::JsonTreeStore::open(data.folder / "tree.log", &error);
  data.channelBytes = *platform::json::serialize(*tree.find("channels"));
  return cache.emplace(key, std::move(data)).first->second;
}

void BM_DirectoryLoad(benchmark::State& state) {
  Dataset& data = dataset(static_cast<int>(state.range(0)), 0);
  services::ServiceSet set;
  set.database = std::make_shared<services::EmbeddedDatabase>(data.store);
  wrenfold::NetworkHandler network(set);
  wrenfold::AppViewModel model(network);
  int64_t peakAboveStart = 0;
  for (auto _ : state) {
    // Each load starts from an empty model, as a launch does.
    state.PauseTiming();
    model.channels = wrenfold::ChannelList();
    model.categories.clear();
    const int64_t start = gHeapInUse.load();
    gHeapPeak.store(start);
    state.ResumeTiming();
    bool done = false;
    model.loadDirectory([&](const std::vector<wrenfold::Category>&) { done = true; });
    platform::MainQueue::shared().runUntilIdle();
    if (!done || model.channels.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("load incomplete");
    peakAboveStart = std::max(peakAboveStart, gHeapPeak.load() - start);
  }
  state.counters["channels"] = static_cast<double>(model.channels.size());
  state.counters["peak_heap_MiB"] = static_cast<double>(peakAboveStart) / 1048576.0;
}

void BM_SimdjsonParseChannels(benchmark::State& state) {
  Dataset& data = dataset(static_cast<int>(state.range(0)), 0);
  simdjson::dom::parser parser;
  simdjson::padded_string padded(data.channelBytes);
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.channelBytes.size()));
}

void BM_StoreOpen(benchmark::State& state) {
  Dataset& data = dataset(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    std::string error;
    auto store = services::JsonTreeStore::open(data.folder / "tree.log", &error);
    benchmark::DoNotOptimize(store->snapshot());
  }
  state.counters["log_MiB"] = static_cast<double>(std::filesystem::file_size(data.folder / "tree.log")) / 1048576.0;
}

void BM_SubmitRequest(benchmark::State& state) {
  Dataset& data = dataset(100000, 10000);
  services::ServiceSet set;
  set.database = std::make_shared<services::EmbeddedDatabase>(data.store);
  wrenfold::NetworkHandler network(set);
  static int n = 0;  // the benchmark body runs several times; usernames must stay new
  for (auto _ : state) {
    const std::string id = platform::makeUuid();
    wrenfold::ChannelRequest request{
        wrenfold::Channel{id, "cat1", {"A"}, "bench_new_" + std::to_string(n++), "https://t.me/x", "user", 1.5, 0},
        "DEVICE-7", wrenfold::ChannelRequest::Status::pending, 1700000000.5};
    bool done = false;
    network.submitRequest(request, *wrenfold::jsonObject(request), [&](wrenfold::NetworkHandler::SubmitOutcome outcome) {
      done = outcome == wrenfold::NetworkHandler::SubmitOutcome::success;
    });
    platform::MainQueue::shared().runUntilIdle();
    if (!done) state.SkipWithError("submission failed");
  }
}

BENCHMARK(BM_SimdjsonParseChannels)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmitRequest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
