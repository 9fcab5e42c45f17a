// Channel search over a large directory: the prepared index beside the direct rule (every
// term normalised and segmented at every query), results that share the directory's records
// beside results copied record by record (as the screen's list once was), and what preparing
// the index adds to the directory load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Models/AppViewModel.h"
#include "app/Network/NetworkHandler.h"
#include "app/Search/ChannelSearchIndex.h"
#include "app/Search/TermMatching.h"
#include "bench/support/RatioReporter.h"
#include "platform/runtime/MainQueue.h"
#include "platform/services/database/EmbeddedDatabase.h"

namespace {

using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
namespace services = platform::services;

constexpr int kChannels = 100000;
constexpr int kTermsPerChannel = 5;

const char* const kCategoryTitles[] = {"Crypto", "News",    "Music",  "Movies", "Sport",
                                       "Science", "Travel", "Food",   "Games",  "Education"};

// Made-up words: mostly ASCII, some with "é" written composed or decomposed, some with a flag,
// a couple emoji or Cyrillic letters.
std::vector<std::string> makeVocabulary(std::mt19937& random) {
  const char* const syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vo", "zi", "bre", "cha", "dro", "fle",
                                   "gri", "pla", "sto", "tri", "ven", "wor", "xan", "yul", "qua", "sha", "tho", "jin"};
  std::vector<std::string> words;
  for (int i = 0; i < 20000; ++i) {
    std::string word;
    const int parts = 2 + static_cast<int>(random() % 4);
    for (int p = 0; p < parts; ++p) word += syllables[random() % std::size(syllables)];
    if (random() % 2) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    switch (random() % 50) {
      case 0:
      case 1:
      case 2: word += "\xC3\xA9"; break;
      case 3:
      case 4: word += "e\xCC\x81"; break;
      case 5: word = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" + word; break;
      case 6: word += "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"; break;
      case 7: word = "\xD0\x9C\xD0\xB8\xD1\x80" + word; break;
      default: break;
    }
    words.push_back(word);
  }
  return words;
}

// The directory tree: ten categories and kChannels channels of five terms each (the category's
// title, the username and three words).
Value makeTree() {
  std::mt19937 random(7);
  const std::vector<std::string> words = makeVocabulary(random);
  Object categories;
  for (int i = 0; i < 10; ++i) {
    categories.appendUnique("cat" + std::to_string(i),
                            Value::object(Object{{"title", Value::string(kCategoryTitles[i])},
                                                 {"subtitle", Value::string("About " + std::string(kCategoryTitles[i]))},
                                                 {"icon", Value::string("https://example.org/" + std::to_string(i) + ".png")},
                                                 {"timestamp", Value::number(1700000000.5)},
                                                 {"order", Value::integer(i)}}));
  }
  Object channels;
  channels.reserve(kChannels);
  for (int i = 0; i < kChannels; ++i) {
    const int category = static_cast<int>(random() % 10);
    const std::string username = "channel_" + std::to_string(i);
    Array terms{Value::string(kCategoryTitles[category]), Value::string(username)};
    while (terms.size() < kTermsPerChannel) terms.push_back(Value::string(words[random() % words.size()]));
    std::string key = "c";
    key += std::to_string(i);
    channels.appendUnique(std::move(key),
                          Value::object(Object{{"username", Value::string(username)},
                                               {"categoryId", Value::string("cat" + std::to_string(category))},
                                               {"origin", Value::string("admin")},
                                               {"shareLink", Value::string("https://t.me/" + username)},
                                               {"terms", Value::array(std::move(terms))},
                                               {"timestamp", Value::number(1700000000.25 + i)},
                                               {"order", Value::integer(i)}}));
  }
  return Value::object(Object{{"categories", Value::object(std::move(categories))},
                              {"channels", Value::object(std::move(channels))}});
}

struct Directory {
  std::shared_ptr<services::TreeStore> store;
  wrenfold::ChannelList channels;
  std::unique_ptr<wrenfold::ChannelSearchIndex> index;
};

Directory& directory() {
  static Directory* loaded = [] {
    auto* d = new Directory;
    d->store = services::TreeStore::inMemory(makeTree());
    services::ServiceSet set;
    set.database = std::make_shared<services::EmbeddedDatabase>(d->store);
    wrenfold::NetworkHandler network(set);
    wrenfold::AppViewModel model(network);
    model.loadDirectory([](const std::vector<wrenfold::Category>&) {});
    platform::MainQueue::shared().runUntilIdle();
    d->channels = std::move(model.channels);
    d->index = std::make_unique<wrenfold::ChannelSearchIndex>(d->channels);
    return d;
  }();
  return *loaded;
}

// The queries: a short prefix that many channels' terms begin, a long one that few begin,
// and one that none begins.
struct Query {
  const char* name;
  std::string text;
};
const std::vector<Query>& queries() {
  static const std::vector<Query> all = [] {
    const auto& channels = directory().channels;
    // The longest plain word of the vocabulary, less its last letter.
    std::string longWord;
    for (const auto& channel : channels) {
      for (size_t t = 2; t < channel.terms.size(); ++t) {
        const std::string& term = channel.terms[t];
        const bool plain = std::all_of(term.begin(), term.end(), [](char c) { return c >= 'A' && c <= 'z'; });
        if (plain && term.size() > longWord.size()) longWord = term;
      }
    }
    return std::vector<Query>{{"short", "M"}, {"long", longWord.substr(0, longWord.size() - 1)}, {"none", "Zqxjv"}};
  }();
  return all;
}

void BM_IndexedSearch(benchmark::State& state) {
  const Directory& d = directory();
  const Query& query = queries()[static_cast<size_t>(state.range(0))];
  size_t found = 0;
  for (auto _ : state) {
    wrenfold::ChannelList results = d.index->channelsMatching(query.text);
    found = results.size();
    benchmark::DoNotOptimize(results);
  }
  state.SetLabel(query.name);
  state.counters["found"] = static_cast<double>(found);
}

// The same search with every result copied into a list of its own, record by record.
void BM_IndexedSearchCopyingRecords(benchmark::State& state) {
  const Directory& d = directory();
  const Query& query = queries()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) {
    std::vector<wrenfold::Channel> results = d.index->channelsMatching(query.text).copies();
    benchmark::DoNotOptimize(results);
  }
  state.SetLabel(query.name);
}

// The same search up to the positions of the results, before they are copied into a list.
void BM_IndexedPositions(benchmark::State& state) {
  const Directory& d = directory();
  const Query& query = queries()[static_cast<size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(d.index->positionsMatching(query.text));
  state.SetLabel(query.name);
}

void BM_DirectRuleSearch(benchmark::State& state) {
  const Directory& d = directory();
  const Query& query = queries()[static_cast<size_t>(state.range(0))];
  size_t found = 0;
  for (auto _ : state) {
    wrenfold::ChannelList results = wrenfold::channelsMatchingLinearly(d.channels, query.text);
    found = results.size();
    benchmark::DoNotOptimize(results);
  }
  state.SetLabel(query.name);
  state.counters["found"] = static_cast<double>(found);
}

void BM_IndexBuild(benchmark::State& state) {
  const Directory& d = directory();
  for (auto _ : state) {
    wrenfold::ChannelSearchIndex index(d.channels);
    benchmark::DoNotOptimize(index);
  }
  state.counters["distinct_terms"] = static_cast<double>(d.index->termCount());
}

// The directory load as the Home screen runs it, from the in-memory store to both lists.
void BM_DirectoryLoad(benchmark::State& state) {
  Directory& d = directory();
  services::ServiceSet set;
  set.database = std::make_shared<services::EmbeddedDatabase>(d.store);
  wrenfold::NetworkHandler network(set);
  wrenfold::AppViewModel model(network);
  for (auto _ : state) {
    bool done = false;
    model.loadDirectory([&](const std::vector<wrenfold::Category>&) { done = true; });
    platform::MainQueue::shared().runUntilIdle();
    if (!done || model.channels.size() != static_cast<size_t>(kChannels)) state.SkipWithError("load incomplete");
  }
}

BENCHMARK(BM_DirectoryLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedSearch)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexedSearchCopyingRecords)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexedPositions)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectRuleSearch)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  directory();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%d channels, %d terms each; queries:", kChannels, kTermsPerChannel);
  for (const Query& q : queries()) std::printf(" %s \"%s\"", q.name, q.text.c_str());
  std::printf("\n");
  for (int i = 0; i < 3; ++i) {
    std::string suffix = "/";
    suffix += std::to_string(i);
    const double indexed = reporter.realTime("BM_IndexedSearch" + suffix);
    const double direct = reporter.realTime("BM_DirectRuleSearch" + suffix);
    const double copying = reporter.realTime("BM_IndexedSearchCopyingRecords" + suffix);
    if (indexed > 0 && direct > 0) {
      std::printf("%-6s query: index %.1f us (positions alone %.1f us; with every record copied %.1f us, %.1fx the "
                  "shared results), direct rule %.1f us: %.0fx slower (%.0f found)\n",
                  queries()[i].name, indexed, reporter.realTime("BM_IndexedPositions" + suffix), copying,
                  copying / indexed, direct, direct / indexed, reporter.counter("BM_IndexedSearch" + suffix, "found"));
    }
  }
  const double load = reporter.realTime("BM_DirectoryLoad");
  const double build = reporter.realTime("BM_IndexBuild");
  if (load > 0 && build > 0) {
    std::printf("directory load %.1f ms, index preparation %.1f ms: +%.0f%% on the load\n", load, build,
                100.0 * build / load);
  }
  benchmark::Shutdown();
  return 0;
}
