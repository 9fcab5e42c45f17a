/*
 * Stores each image as one file named by a 64-bit FNV-1a hash of its address: a header line, the
 * media type, the address length, the address, then the raw bytes. find() re-validates that layout
 * and refreshes the file's modification time, which trim() uses as the use order. store() writes a
 * temporary file, renames it into place and keeps a byte total that is summed from the folder on
 * the first store. One mutex serializes both.
 */
#include "platform/web/ImageDiskCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/runtime/Paths.h"
#include "platform/runtime/ReadFile.h"
#include "platform/web/ImageType.h"

namespace platform::web {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileHeader = "image-cache 1\n";
constexpr std::string_view kFileSuffix = ".img";

uint64_t fnv1a(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Splits a cache file into its image; none when it is damaged or belongs to another address.
std::shared_ptr<const ImageData> decodeFile(std::string_view contents, const std::string& address) {
  if (contents.substr(0, kFileHeader.size()) != kFileHeader) return nullptr;
  contents.remove_prefix(kFileHeader.size());
  const size_t typeEnd = contents.find('\n');
  if (typeEnd == std::string_view::npos) return nullptr;
  const std::string_view type = contents.substr(0, typeEnd);
  contents.remove_prefix(typeEnd + 1);
  const size_t lengthEnd = contents.find('\n');
  if (lengthEnd == std::string_view::npos) return nullptr;
  const std::string length(contents.substr(0, lengthEnd));
  contents.remove_prefix(lengthEnd + 1);
  if (length != std::to_string(address.size())) return nullptr;
  if (contents.substr(0, address.size()) != address) return nullptr;
  contents.remove_prefix(address.size());
  // The rest must still sniff as the recorded type; bytes with no type at all also mismatch.
  if (imageTypeOf(contents) != type) return nullptr;
  return std::make_shared<const ImageData>(ImageData{address, std::string(type), std::string(contents)});
}

}  // namespace

ImageDiskCache::ImageDiskCache(fs::path folder, size_t capacityBytes)
    : folder_(std::move(folder)), capacityBytes_(capacityBytes) {}

fs::path ImageDiskCache::fileFor(const std::string& address) const {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(address)));
  return folder_ / (std::string(name) + std::string(kFileSuffix));
}

std::shared_ptr<const ImageData> ImageDiskCache::find(const std::string& address) {
  std::lock_guard lock(mutex_);
  const fs::path path = fileFor(address);
  const Result<std::string> contents = readFile(path);
  if (!contents.ok()) return nullptr;
  std::shared_ptr<const ImageData> image = decodeFile(contents.value(), address);
  if (image) {
    std::error_code ignored;
    // Refreshing the modification time moves the file to the back of trim()'s eviction order; a
    // failure is ignored.
    fs::last_write_time(path, fs::file_time_type::clock::now(), ignored);
  }
  return image;
}

void ImageDiskCache::store(const ImageData& image) {
  std::unique_lock lock(mutex_);
  const Held held(*this, lock);
  // The total must be known before the new file's size is added to it.
  loadTotal(held);
  std::error_code error;
  platform::createPrivateFolder(folder_);
  const fs::path path = fileFor(image.address);
  char temporaryName[64];
  // Process id plus a per-cache counter keep temporary names distinct across processes sharing the
  // folder and across stores here; the ".tmp" extension keeps them out of the totals.
  std::snprintf(temporaryName, sizeof temporaryName, ".%ld-%llu.tmp", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(nextTemporary_++));
  const fs::path temporary = folder_ / temporaryName;

  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string head = std::string(kFileHeader) + image.mimeType + "\n" + std::to_string(image.address.size()) + "\n";
  const bool written = writeAll(fd, head) && writeAll(fd, image.address) && writeAll(fd, image.bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    fs::remove(temporary, error);
    return;
  }
  // The size of the file being replaced, read before the rename, is taken back out of the total; a
  // missing file counts as zero.
  const uintmax_t previous = fs::file_size(path, error);
  const size_t replaced = error ? 0 : static_cast<size_t>(previous);
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    return;
  }
  // The new file's size replaces the old one's in the total; std::min keeps the subtraction from
  // wrapping when the recorded total is below the replaced size.
  const size_t size = head.size() + image.address.size() + image.bytes.size();
  *totalBytes_ = *totalBytes_ - std::min(*totalBytes_, replaced) + size;
  if (*totalBytes_ > capacityBytes_) trim(held);
}

void ImageDiskCache::loadTotal(const Held&) {
  if (totalBytes_) return;
  size_t total = 0;
  std::error_code error;
  // A directory error stops the walk; whatever was summed so far becomes the total.
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == kFileSuffix) total += static_cast<size_t>(it->file_size(error));
  }
  totalBytes_ = total;
}

void ImageDiskCache::trim(const Held&) {
  struct Entry {
    fs::path path;
    fs::file_time_type used;
    size_t size;
  };
  std::vector<Entry> entries;
  std::error_code error;
  size_t total = 0;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != kFileSuffix) continue;
    std::error_code entryError;
    Entry entry{it->path(), it->last_write_time(entryError), static_cast<size_t>(it->file_size(entryError))};
    if (entryError) continue;
    total += entry.size;
    entries.push_back(std::move(entry));
  }
  // Oldest modification time first, so the least recently found or stored go first.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
  // Dividing before multiplying avoids overflow: a 256 MiB capacity gives a 192 MiB target.
  const size_t target = capacityBytes_ / 4 * 3;
  for (const Entry& entry : entries) {
    if (total <= target) break;
    // A file that cannot be removed keeps counting toward the total.
    if (fs::remove(entry.path, error)) total -= entry.size;
  }
  totalBytes_ = total;
}

}  // namespace platform::web
