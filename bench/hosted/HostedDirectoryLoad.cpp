// The directory load (AppViewModel::loadDirectory: categories and channels read, converted and
// sorted) over the network from a directory service, beside the same load from the embedded
// store, for directories of the given sizes: the median time of several loads of each, in
// turns, and the bytes the network load received (compressed answers taken).
//
// Usage: hosted_directory_load SERVICE_URL CHANNELS... with the operator token in
// $WRENFOLD_OPERATOR_TOKEN (each directory is imported into the service first).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/Models/AppViewModel.h"
#include "app/Network/NetworkHandler.h"
#include "bench/support/MadeDirectory.h"
#include "platform/runtime/MainQueue.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/database/TreeStore.h"
#include "platform/services/hosted/HostedServices.h"
#include "platform/services/keystore/KeyStore.h"

namespace {

namespace services = platform::services;
using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
using Clock = std::chrono::steady_clock;

// Timed loads per size and side; the median of this odd count is its middle element.
constexpr int kRounds = 5;

Value makeDirectory(int channels) {
  // A fixed seed makes the generated directory the same for a given size on every run, so results
  // compare across runs.
  std::mt19937 random(42);
  Object categories = benchsupport::madeCategories();
  // Channel ids run ch0, ch1 and so on up to one less than the channel count.
  Object channelNodes = benchsupport::madeChannels(channels, random, [](int i) { return "ch" + std::to_string(i); });
  return Value::object(Object{{"categories", Value::object(std::move(categories))},
                              {"channels", Value::object(std::move(channelNodes))},
                              {"stickers", Value::object({})}});
}

// Runs the main queue until `done`, for at most a minute.
bool runUntil(const std::function<bool()>& done) {
  return platform::MainQueue::shared().runUntil(done, std::chrono::seconds(60));
}

// One load into an empty model; its time in milliseconds, or a negative number on failure.
double timedLoad(wrenfold::AppViewModel& model, size_t expected) {
  // The model is emptied first, so each load starts from nothing and the size check counts only
  // what this load brought.
  model.channels = wrenfold::ChannelList();
  model.categories.clear();
  bool done = false;
  const auto start = Clock::now();
  model.loadDirectory([&](const std::vector<wrenfold::Category>&) { done = true; });
  // A load that times out or yields a different channel count returns -1, which main treats as
  // failure.
  if (!runUntil([&] { return done; }) || model.channels.size() != expected) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // With kRounds at 5 this is the third of the sorted times; with an even count it would take the
  // upper of the two middle ones.
  return values[values.size() / 2];
}

bool importInto(services::HttpTransport& transport, const std::string& url, const std::string& token,
                const Value& directory) {
  services::HttpCall call;
  call.method = "POST";
  call.url = url + "/v1/import";
  call.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}};
  // The whole directory, stickers included, is posted as one JSON body.
  call.body = *platform::json::serialize(directory);
  std::optional<services::HttpAnswer> answer;
  transport.send(std::move(call), [&](services::HttpAnswer a) { answer = std::move(a); });
  // No answer within a minute counts as failure; an answer that is not OK is printed and also
  // returns false.
  if (!runUntil([&] { return answer.has_value(); })) return false;
  if (!answer->ok()) std::fprintf(stderr, "import refused: %s\n", answer->describe().c_str());
  return answer->ok();
}

}  // namespace

int main(int argc, char** argv) {
  const char* token = std::getenv("WRENFOLD_OPERATOR_TOKEN");
  if (argc < 3 || !token) {
    std::fprintf(stderr, "usage: WRENFOLD_OPERATOR_TOKEN=… hosted_directory_load SERVICE_URL CHANNELS...\n");
    return 2;
  }
  const std::string url = argv[1];
  // No settings for the given address ends with exit code 2 and no message.
  auto settings = services::directoryServiceSettings(url, "");
  if (!settings) return 2;
  settings->requestTimeout = std::chrono::seconds(120);
  // The process id keeps the store files of concurrent runs in separate folders.
  const auto folder = std::filesystem::temp_directory_path() / ("wrenfold-hosted-load-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);

  auto hosted = services::makeHostedServices(*settings, std::make_shared<services::MemoryKeyStore>());
  // The outer optional records that sign-in answered and the inner one holds its error; a timeout
  // or an error stops with 1.
  std::optional<std::optional<services::ServiceError>> signedIn;
  hosted.set.auth->signInAnonymously([&](auto error) { signedIn = error; });
  if (!runUntil([&] { return signedIn.has_value(); }) || *signedIn) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  // The hosted model is built once and reused for every size, since timedLoad empties it before
  // each load.
  wrenfold::NetworkHandler hostedNetwork(hosted.set);
  wrenfold::AppViewModel hostedModel(hostedNetwork);

  std::printf("%-9s %14s %14s %8s %16s %16s\n", "channels", "embedded ms", "network ms", "ratio", "bytes received",
              "JSON bytes");
  for (int i = 2; i < argc; ++i) {
    const int channels = std::atoi(argv[i]);
    const Value directory = makeDirectory(channels);
    if (!importInto(*hosted.transport, url, token, directory)) return 1;

    services::TreeStoreSeed seed;
    // The store is seeded with this size's directory, so the embedded side reads the same data the
    // service was given.
    seed.initialTree = [&](services::StoreError*) -> std::optional<Value> { return directory; };
    services::StoreError error;
    const auto file = folder / ("directory-" + std::to_string(channels) + ".sqlite");
    std::shared_ptr<services::TreeStore> store = services::TreeStore::open(file, seed, &error);
    if (!store) {
      std::fprintf(stderr, "store: %s\n", error.message.c_str());
      return 1;
    }
    services::ServiceSet embeddedSet;
    embeddedSet.database = std::make_shared<services::EmbeddedDatabase>(store);
    wrenfold::NetworkHandler embeddedNetwork(embeddedSet);
    wrenfold::AppViewModel embeddedModel(embeddedNetwork);

    // A first load of each warms the caches of both sides (the service's compressed bodies).
    timedLoad(embeddedModel, static_cast<size_t>(channels));
    timedLoad(hostedModel, static_cast<size_t>(channels));
    std::vector<double> embeddedMs, networkMs;
    uint64_t bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
      embeddedMs.push_back(timedLoad(embeddedModel, static_cast<size_t>(channels)));
      const uint64_t before = hosted.transport->bytesReceived();
      networkMs.push_back(timedLoad(hostedModel, static_cast<size_t>(channels)));
      // Only the last round's received bytes are kept, taken as the transport counter's difference
      // around that one load.
      bytes = hosted.transport->bytesReceived() - before;
    }
    // A -1 from any failed round makes the smaller of the two minima negative, so one failure
    // anywhere stops the run.
    if (std::min(*std::min_element(embeddedMs.begin(), embeddedMs.end()),
                 *std::min_element(networkMs.begin(), networkMs.end())) < 0) {
      std::fprintf(stderr, "a load failed at %d channels\n", channels);
      return 1;
    }
    // The serialized size of the two subtrees the load reads, set beside the bytes actually
    // received.
    const size_t jsonBytes = platform::json::serialize(*directory.find("channels"))->size() +
                             platform::json::serialize(*directory.find("categories"))->size();
    // The ratio is network over embedded medians: 30 ms against 10 ms prints 3.00, and above 1
    // means the network load was slower.
    std::printf("%-9d %14.1f %14.1f %8.2f %16llu %16zu\n", channels, median(embeddedMs), median(networkMs),
                median(networkMs) / median(embeddedMs), static_cast<unsigned long long>(bytes), jsonBytes);
    std::fflush(stdout);
    // Drops this scope's handle on the store before the next size opens its own file.
    store.reset();
  }
  // Removes every size's store file once all sizes have been measured.
  std::filesystem::remove_all(folder);
  return 0;
}
