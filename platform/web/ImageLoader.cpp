/*
 * "data:" addresses are decoded on a fresh serial queue and bypass both caches. http and https
 * addresses try the memory cache, then join a per-address waiting list whose first member starts a
 * fetch on its own serial queue: disk cache first, then the page reader. finish() caches the
 * result in memory and posts the whole list to the main queue. Every queued task holds the shared
 * State, so work in flight survives the loader.
 */
#include "platform/web/ImageLoader.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/SerialQueue.h"
#include "platform/web/DataUrl.h"
#include "platform/web/ImageDiskCache.h"
#include "platform/web/ImageMemoryCache.h"
#include "platform/web/ImageType.h"
#include "platform/web/Url.h"

namespace platform::web {
namespace {

std::shared_ptr<const ImageData> imageFromBytes(const std::string& address, std::string bytes) {
  // The type comes from the bytes alone; anything that does not sniff as an image yields null and
  // is never cached.
  std::optional<std::string> type = imageTypeOf(bytes);
  if (!type) return nullptr;
  return std::make_shared<const ImageData>(ImageData{address, std::move(*type), std::move(bytes)});
}

std::shared_ptr<const ImageData> imageFromDataUrl(const std::string& address) {
  std::optional<DataUrlContent> content = decodeDataUrl(address);
  return content ? imageFromBytes(address, std::move(content->bytes)) : nullptr;
}

void deliverOnMain(std::vector<ImageLoader::Delivery> deliveries, std::shared_ptr<const ImageData> image) {
  postToMain([deliveries = std::move(deliveries), image = std::move(image)] {
    for (const ImageLoader::Delivery& deliver : deliveries) {
      if (deliver) deliver(image);
    }
  });
}

}  // namespace

// Shared with the workers, so a load in flight outlives its loader safely.
struct ImageLoader::State : std::enable_shared_from_this<State> {
  explicit State(const Options& options)
      : reader(options.reader ? options.reader : PageReader::platformDefault()),
        memory(options.memoryCapacityBytes) {
    // With no folder there is no disk cache: fetch() goes straight to the reader and cached()
    // answers from memory only.
    if (!options.diskFolder.empty()) disk = std::make_unique<ImageDiskCache>(options.diskFolder, options.diskCapacityBytes);
  }

  // Runs on `queue`: the disk cache, else the web; `done` runs on `queue` with the image or
  // null. The read holds no thread while it waits.
  void fetch(const std::string& address, const std::shared_ptr<SerialQueue>& queue,
             std::function<void(std::shared_ptr<const ImageData>)> done) {
    if (disk) {
      if (std::shared_ptr<const ImageData> image = disk->find(address)) {
        // A disk hit completes on this queue at once and is not written back to disk.
        done(std::move(image));
        return;
      }
    }
    reader->readOn(address, queue,
                   [self = shared_from_this(), address, done = std::move(done)](PageReader::Answer body) {
                     if (!body) {
                       done(nullptr);
                       return;
                     }
                     std::shared_ptr<const ImageData> image = imageFromBytes(address, std::move(body).value());
                     // Written to disk on the reader's queue, before done() puts it in memory, so
                     // the disk write stays off the main thread.
                     if (image && self->disk) self->disk->store(*image);
                     done(std::move(image));
                   });
  }

  // Keeps the image in memory and hands it to every load of its address waiting.
  void finish(const std::string& address, std::shared_ptr<const ImageData> image) {
    std::vector<Delivery> deliveries;
    {
      std::lock_guard lock(mutex);
      if (image) memory.insert(image);
      const auto waiting = inFlight.find(address);
      // The entry always exists: load() created it before starting this fetch, and only finish()
      // erases it.
      deliveries = std::move(waiting->second);
      // Erasing under the same lock as the memory insert means a later load either finds the image
      // in memory or, after a failure, starts a new fetch.
      inFlight.erase(waiting);
    }
    deliverOnMain(std::move(deliveries), std::move(image));
  }

  const std::shared_ptr<PageReader> reader;
  std::unique_ptr<ImageDiskCache> disk;
  std::mutex mutex;
  ImageMemoryCache memory;                                          // guarded by mutex
  std::unordered_map<std::string, std::vector<Delivery>> inFlight;  // guarded by mutex
};

ImageLoader::ImageLoader(Options options) : state_(std::make_shared<State>(options)) {}

ImageLoader::~ImageLoader() = default;

ImageLoader& ImageLoader::shared() {
  // Initialized once, even under concurrent first calls; the pointer is never deleted.
  static ImageLoader* loader = [] {
    Options options;
    options.diskFolder = dataSubdirectory("image-cache");
    return new ImageLoader(std::move(options));
  }();
  return *loader;
}

void ImageLoader::load(const std::string& address, Delivery deliver) {
  const std::optional<Url> url = Url::parse(address);
  // Unparseable addresses and other schemes still get their null through the main queue, keeping
  // delivery asynchronous.
  if (!url || (url->scheme != "data" && !url->isHttp())) {
    deliverOnMain({std::move(deliver)}, nullptr);
    return;
  }
  if (url->scheme == "data") {
    SerialQueue::create("ImageLoader.queue")->post([address, deliver = std::move(deliver)]() mutable {
      deliverOnMain({std::move(deliver)}, imageFromDataUrl(address));
    });
    return;
  }
  {
    std::lock_guard lock(state_->mutex);
    if (std::shared_ptr<const ImageData> image = state_->memory.find(address)) {
      deliverOnMain({std::move(deliver)}, std::move(image));
      return;
    }
    // first is true only for the caller that created the entry; later callers just add their
    // delivery and rely on that fetch.
    auto [waiting, first] = state_->inFlight.try_emplace(address);
    waiting->second.push_back(std::move(deliver));
    if (!first) return;
  }
  std::shared_ptr<SerialQueue> queue = SerialQueue::create("ImageLoader.queue");
  queue->post([state = state_, queue, address] {
    state->fetch(address, queue, [state, address](std::shared_ptr<const ImageData> image) {
      state->finish(address, std::move(image));
    });
  });
}

std::shared_ptr<const ImageData> ImageLoader::cached(const std::string& address) {
  const std::optional<Url> url = Url::parse(address);
  if (!url) return nullptr;
  if (url->scheme == "data") return imageFromDataUrl(address);
  {
    std::lock_guard lock(state_->mutex);
    // Memory is checked under the lock; the disk read below runs without it, since the disk cache
    // locks itself.
    if (std::shared_ptr<const ImageData> image = state_->memory.find(address)) return image;
  }
  if (!state_->disk) return nullptr;
  std::shared_ptr<const ImageData> image = state_->disk->find(address);
  if (image) {
    std::lock_guard lock(state_->mutex);
    state_->memory.insert(image);
  }
  return image;
}

}  // namespace platform::web
