#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/web/ImageData.h"
#include "platform/web/PageReader.h"

namespace platform::web {

// Loads images by address for image views, with a memory cache bounded in bytes (least
// recently used out) and a disk cache. Thread-safe.
class ImageLoader {
 public:
  using Delivery = std::function<void(std::shared_ptr<const ImageData>)>;

  struct Options {
    size_t memoryCapacityBytes = 64 * 1024 * 1024;
    // Where the disk cache lives; empty for none.
    std::filesystem::path diskFolder;
    size_t diskCapacityBytes = 256 * 1024 * 1024;
    // How bodies are read; null for PageReader::platformDefault().
    std::shared_ptr<PageReader> reader;
  };

  explicit ImageLoader(Options options);
  ~ImageLoader();
  ImageLoader(const ImageLoader&) = delete;
  ImageLoader& operator=(const ImageLoader&) = delete;

  // The process-wide loader: default capacities, disk cache in the data folder's
  // "image-cache" (none when that folder cannot be made). Created on first use, after the
  // application paths are set, and never destroyed.
  static ImageLoader& shared();

  // Loads the image at `address` (http or https, read off the calling thread; a "data:"
  // address is decoded without any download) and calls `deliver` exactly once, on the main
  // queue and never inside this call, with the image, or with null when the address is not
  // one of those, does not load, or its bytes are not an image (see imageTypeOf). Loads of
  // the same address in flight are shared: one read, every caller delivered. Images come
  // from the memory cache, then the disk cache, then the web; loaded images are kept in both
  // ("data:" images in neither: their address holds them). A failure is not remembered: the
  // next load tries again. `deliver` may be empty (a load that only fills the caches). A
  // delivery may run after this loader is destroyed; it does not touch the loader.
  // Any thread.
  void load(const std::string& address, Delivery deliver);

  // The image for `address` when the memory or disk cache holds it ("data:" addresses are
  // decoded on the spot), else null. Never reads the web; reads the disk on the calling
  // thread. Any thread.
  std::shared_ptr<const ImageData> cached(const std::string& address);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::web
