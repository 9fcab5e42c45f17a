// The embedded store on SQLite: directory load (split into read, parse, convert and sort),
// opening, request submission and request listing, beside a bare simdjson parse of the same
// channel bytes.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <map>
#include <random>

#include "app/Models/AppViewModel.h"
#include "app/Models/ChannelRequest.h"
#include "app/Network/Moderation.h"
#include "app/Network/NetworkHandler.h"
#include "bench/support/MadeDirectory.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Uuid.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/database/TreeStore.h"

// Heap bytes in use, and the most in use since the last reset, counted through operator new.
std::atomic<int64_t> gHeapInUse{0};
// Benchmarks store the current in-use count here just before a measured section, so afterwards the
// peak minus that start is the most the heap grew during the section.
std::atomic<int64_t> gHeapPeak{0};

// Stores the usable size rather than the asked size because countedFree only has the pointer and
// must subtract exactly what was added. A zero-byte request still mallocs one byte so each call
// gets its own pointer.
void* countedAllocate(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  const int64_t now = gHeapInUse += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = gHeapPeak.load();
  // On failure, compare_exchange_weak reloads `peak`. The loop ends once this value is stored or
  // another thread has recorded a higher one, so concurrent allocations never lower the peak.
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

// Freeing null changes no count, matching delete on a null pointer.
void countedFree(void* p) {
  if (!p) return;
  gHeapInUse -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}

// These replace the process-wide operators, so every allocation made through new, in any library,
// is counted. Memory that C code takes with malloc directly bypasses the counters.
void* operator new(size_t size) { return countedAllocate(size); }
void* operator new[](size_t size) { return countedAllocate(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
// The sized forms ignore the size argument and subtract the usable size instead, keeping the
// counts balanced with countedAllocate.
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }

namespace {

using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
namespace services = platform::services;

// Where the stores are made: $WRENFOLD_BENCH_DIR (for instance /dev/shm, to see the cost
// without the disk's syncs), else the temporary folder.
std::filesystem::path benchFolder() {
  // An unset or empty variable falls back to the temporary folder.
  const char* folder = std::getenv("WRENFOLD_BENCH_DIR");
  return folder && *folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
}

// One generated store: its file, the store kept open on it, and the serialized `channels` node for
// the simdjson benchmark.
struct Dataset {
  std::filesystem::path file;
  std::shared_ptr<services::TreeStore> store;
  std::string channelBytes;  // the `channels` node as JSON text
};

// The fixed seed gives each call the same categories, terms and orders. Keys come from makeUuid,
// though, so they differ from call to call. Request i has device DEVICE-(i % 500), so 10000
// requests reuse 500 devices, and each timestamp is one second after the previous one.
Value makeTree(int channels, int requests) {
  std::mt19937 random(42);
  Object categories = benchsupport::madeCategories();
  Object channelNodes = benchsupport::madeChannels(channels, random, [](int) { return platform::makeUuid(); });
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

// The datasets made so far; their folders are removed when the process ends.
struct Datasets : std::map<std::pair<int, int>, Dataset> {
  ~Datasets() {
    for (auto& entry : *this) {
      // The store is closed before its folder is removed, so the database files are no longer open
      // when they are deleted.
      entry.second.store.reset();
      std::error_code ignored;
      std::filesystem::remove_all(entry.second.file.parent_path(), ignored);
    }
  }
};

// Each (channels, requests) pair is built once per process, and the first benchmark asking for it
// pays the build. The returned reference stays valid because std::map never moves its elements on
// later inserts.
Dataset& dataset(int channels, int requests) {
  static Datasets cache;
  auto key = std::make_pair(channels, requests);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Dataset data;
  const auto folder = benchFolder() /
                      ("wrenfold-bench-" + std::to_string(::getpid()) + "-" + std::to_string(channels) + "-" +
                       std::to_string(requests));
  // Clears anything left at this path by an earlier run with the same process id.
  std::filesystem::remove_all(folder);
  data.file = folder / "directory.sqlite";
  const Value tree = makeTree(channels, requests);
  services::TreeStoreSeed seed;
  // The seed captures `tree` by reference, so it is only usable during the open call below.
  seed.initialTree = [&](services::StoreError*) -> std::optional<Value> { return tree; };
  services::StoreError error;
  data.store = services::TreeStore::open(data.file, seed, &error);
  if (!data.store) std::abort();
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
    // The load answers through the main queue, so draining it is what lets `done` become true.
    platform::MainQueue::shared().runUntilIdle();
    if (!done || model.channels.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("load incomplete");
    peakAboveStart = std::max(peakAboveStart, gHeapPeak.load() - start);
  }
  state.counters["channels"] = static_cast<double>(model.channels.size());
  state.counters["peak_heap_MiB"] = static_cast<double>(peakAboveStart) / 1048576.0;
}

// The channel read's steps one by one: the rows read from SQLite (bytes only), the same read
// with each value checked and parsed, the conversion to records, the sort.
void BM_DirectoryLoadSteps(benchmark::State& state) {
  Dataset& data = dataset(static_cast<int>(state.range(0)), 0);
  using Clock = std::chrono::steady_clock;
  double readMs = 0, readParseMs = 0, convertMs = 0, sortMs = 0;
  sqlite3* db = nullptr;
  // A second, read-only connection on the same file. It times only fetching the rows, summing the
  // byte lengths of the value column, with no parsing.
  sqlite3_open_v2(data.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* rows = nullptr;
  sqlite3_prepare_v2(db, "SELECT parent, key, value, checksum FROM nodes WHERE parent = 'channels'", -1, &rows, nullptr);
  for (auto _ : state) {
    auto t0 = Clock::now();
    size_t bytes = 0;
    sqlite3_reset(rows);
    while (sqlite3_step(rows) == SQLITE_ROW) bytes += static_cast<size_t>(sqlite3_column_bytes(rows, 2));
    benchmark::DoNotOptimize(bytes);
    auto t1 = Clock::now();
    services::StoreError error;
    const std::string node[] = {"channels"};
    // This read fetches the rows again and also parses them, so its time includes the raw read
    // measured above.
    auto value = data.store->read(node, &error);
    auto t2 = Clock::now();
    auto channels = wrenfold::recordsFromCollection<wrenfold::Channel>(value, wrenfold::channelFromEntry);
    auto t3 = Clock::now();
    // As the gateway sorts: the keys with their positions, then each record moved once.
    std::vector<std::pair<int64_t, uint32_t>> keys;
    keys.reserve(channels.size());
    // Each key pairs the order with the record's position, so equal orders sort by position. Ties
    // are likely, since orders are drawn below 1000000.
    for (uint32_t i = 0; i < channels.size(); ++i) keys.emplace_back(channels[i].order, i);
    std::sort(keys.begin(), keys.end());
    std::vector<wrenfold::Channel> sorted;
    sorted.reserve(channels.size());
    for (const auto& key : keys) sorted.push_back(std::move(channels[key.second]));
    benchmark::DoNotOptimize(sorted);
    auto t4 = Clock::now();
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    readMs += ms(t1 - t0);
    readParseMs += ms(t2 - t1);
    convertMs += ms(t3 - t2);
    sortMs += ms(t4 - t3);
  }
  sqlite3_finalize(rows);
  sqlite3_close(db);
  const double n = static_cast<double>(state.iterations());
  state.counters["read_ms"] = readMs / n;
  // Parse time is derived: for example, a 2 ms bare read and a 5 ms read with parse give 3 ms.
  state.counters["parse_ms"] = (readParseMs - readMs) / n;
  state.counters["convert_ms"] = convertMs / n;
  state.counters["sort_ms"] = sortMs / n;
}

void BM_SimdjsonParseChannels(benchmark::State& state) {
  Dataset& data = dataset(static_cast<int>(state.range(0)), 0);
  simdjson::dom::parser parser;
  // The padded copy is made once, outside the timed loop, since simdjson needs padding after the
  // input.
  simdjson::padded_string padded(data.channelBytes);
  for (auto _ : state) {
    simdjson::dom::element root;
    // get returns an error code, which is nonzero on failure.
    if (parser.parse(padded).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  // Lets the report show parse throughput in bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.channelBytes.size()));
}

void BM_StoreOpen(benchmark::State& state) {
  Dataset& data = dataset(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    services::StoreError error;
    // The store goes out of scope at the end of each iteration, so closing is timed along with
    // opening.
    auto store = services::TreeStore::openExisting(data.file, &error);
    if (!store) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(store);
  }
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(data.file)) / 1048576.0;
}

void BM_SubmitRequest(benchmark::State& state) {
  // Uses the same dataset as BM_ListRequests, and submissions stay in its file. Registered later,
  // this benchmark runs after the listing by default, so the listing sees only the 10000 seeded
  // requests.
  Dataset& data = dataset(100000, 10000);
  services::ServiceSet set;
  set.database = std::make_shared<services::EmbeddedDatabase>(data.store);
  wrenfold::NetworkHandler network(set);
  // Usernames bench_new_N never match the generated channel_i or proposed_i names.
  static int n = 0;  // the benchmark body runs several times; usernames must stay new
  for (auto _ : state) {
    const std::string id = platform::makeUuid();
    wrenfold::ChannelRequest request{
        wrenfold::Channel{id, "cat1", {"A"}, "bench_new_" + std::to_string(n++), "https://t.me/x", "user", 1.5, 0},
        "DEVICE-7", wrenfold::ChannelRequest::Status::pending, 1700000000.5};
    bool done = false;
    // Any outcome other than success leaves `done` false and marks the run as failed.
    network.submitRequest(request, *wrenfold::jsonObject(request), [&](wrenfold::NetworkHandler::SubmitOutcome outcome) {
      done = outcome == wrenfold::NetworkHandler::SubmitOutcome::success;
    });
    platform::MainQueue::shared().runUntilIdle();
    if (!done) state.SkipWithError("submission failed");
  }
}

// What `wrenfold requests` does: open the store and list every request, newest first.
void BM_ListRequests(benchmark::State& state) {
  Dataset& data = dataset(100000, 10000);
  int64_t peakAboveStart = 0;
  size_t listed = 0;
  // Opening the store is part of each timed iteration, as it is for the command.
  for (auto _ : state) {
    const int64_t start = gHeapInUse.load();
    gHeapPeak.store(start);
    services::StoreError error;
    auto store = services::TreeStore::openExisting(data.file, &error);
    listed = wrenfold::storedRequests(*store, &error)->size();
    // Releasing the store inside the loop counts its teardown in the time before the peak is read.
    store.reset();
    peakAboveStart = std::max(peakAboveStart, gHeapPeak.load() - start);
  }
  state.counters["requests"] = static_cast<double>(listed);
  state.counters["peak_heap_MiB"] = static_cast<double>(peakAboveStart) / 1048576.0;
}

// What one sync of a small write costs on the bench folder's disk, in the same run: a durable
// SQLite commit makes three of them (journal, its header, the database).
void BM_Fdatasync(benchmark::State& state) {
  // The process id in the name keeps concurrent runs from sharing the file.
  const auto file = benchFolder() / ("wrenfold-bench-sync-" + std::to_string(::getpid()));
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string bytes(300, 'x');
  for (auto _ : state) {
    // Each iteration appends 300 bytes, so the file grows by 300 bytes per iteration, and then
    // syncs it.
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fdatasync(fd) != 0) {
      state.SkipWithError("write failed");
    }
  }
  ::close(fd);
  ::unlink(file.c_str());
}

// With no filter, benchmarks run in this registration order. Submission gets at least two seconds
// so that enough syncing commits are averaged.
BENCHMARK(BM_Fdatasync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonParseChannels)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryLoadSteps)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListRequests)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubmitRequest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
