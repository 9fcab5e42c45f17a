#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/runtime/LockToken.h"
#include "platform/web/ImageData.h"

namespace platform::web {

// Images by address in files of one folder (mode 0600), bounded in bytes: when a store takes
// the folder over its capacity, the files used longest ago are removed until it holds three
// quarters of it. Each file records its own address, so a name clash or a damaged file reads
// as a miss. Files are written whole or not at all (temporary file, then rename). Disk
// failures are misses, never errors. Thread-safe.
class ImageDiskCache {
 public:
  ImageDiskCache(std::filesystem::path folder, size_t capacityBytes);

  // The image stored for `address`, or null. A hit counts as a use.
  std::shared_ptr<const ImageData> find(const std::string& address);

  // Stores `image` under its address, replacing what was there.
  void store(const ImageData& image);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path fileFor(const std::string& address) const;

  const std::filesystem::path folder_;
  const size_t capacityBytes_;
  std::mutex mutex_;
  std::optional<size_t> totalBytes_;
  uint64_t nextTemporary_ = 0;

  using Held = LockToken<ImageDiskCache, &ImageDiskCache::mutex_>;
  // Sums the folder once, on first use.
  void loadTotal(const Held&);
  // Removes the files used longest ago until the folder holds three quarters of its capacity.
  void trim(const Held&);
};

}  // namespace platform::web
