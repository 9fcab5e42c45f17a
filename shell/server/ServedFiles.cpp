/*
 * Gives files and cached images numbered addresses and resolves them back. addressFor() gives each
 * distinct pair of kind and source one index into entries_, and records it in numbers_ so that
 * registering it again reuses the index. find() parses the number and copies the entry under the
 * lock. It then checks the file or the image's cache without holding the lock.
 */
#include "shell/server/ServedFiles.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/web/ImageLoader.h"

namespace shell {

ServedFiles::ServedFiles(ImageLookup lookup) : lookup_(std::move(lookup)) {
  if (!lookup_) {
    // An empty lookup is replaced by the shared loader's cache, so lookup_ is always callable in
    // find().
    lookup_ = [](const std::string& address) { return platform::web::ImageLoader::shared().cached(address); };
  }
}

std::string ServedFiles::addressFor(bool isImage, const std::string& source) {
  std::lock_guard lock(mutex_);
  // try_emplace stores entries_.size() only for a new pair, so the third new source gets 2 and
  // registering it again still returns "files/2"; a path and an image address with equal text get
  // separate numbers because the kind is part of the key.
  auto [at, inserted] = numbers_.try_emplace({isImage, source}, entries_.size());
  if (inserted) entries_.push_back({isImage, source});
  return "files/" + std::to_string(at->second);
}

std::string ServedFiles::addressForFile(const std::filesystem::path& path) { return addressFor(false, path.string()); }

std::string ServedFiles::addressForCachedImage(const std::string& address) { return addressFor(true, address); }

std::optional<ServedFile> ServedFiles::find(std::string_view number) const {
  size_t index = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
  if (number.empty() || error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  Entry entry;
  {
    std::lock_guard lock(mutex_);
    if (index >= entries_.size()) return std::nullopt;
    // Copied out so the filesystem and image lookups below run without the lock.
    entry = entries_[index];
  }
  ServedFile served;
  if (entry.isImage) {
    auto image = lookup_(entry.source);
    if (!image || image->mimeType.rfind("image/", 0) != 0) return std::nullopt;
    served.mimeType = image->mimeType;
    // The aliasing pointer owns the whole ImageData while pointing at its bytes, so the image
    // lives as long as the answer holds them.
    served.bytes = std::shared_ptr<const std::string>(image, &image->bytes);
    served.size = image->bytes.size();
    return served;
  }
  std::error_code failure;
  const std::filesystem::path path(entry.source);
  // Errors go into `failure` rather than throwing: a missing path, a directory or an unreadable
  // size yields none.
  if (!std::filesystem::is_regular_file(path, failure)) return std::nullopt;
  served.size = std::filesystem::file_size(path, failure);
  if (failure) return std::nullopt;
  served.path = path;
  served.mimeType = mimeTypeFor(path);
  served.downloadName = path.filename().string();
  return served;
}

std::string ServedFiles::mimeTypeFor(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // Lower-cased so ".PNG" is found as ".png"; no extension or an unlisted one falls to
  // application/octet-stream.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::map<std::string, std::string> kTypes = {
      {".svg", "image/svg+xml"}, {".png", "image/png"},       {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},   {".gif", "image/gif"},       {".mp4", "video/mp4"},       {".m4v", "video/mp4"},
      {".mov", "video/quicktime"}, {".webm", "video/webm"},   {".pdf", "application/pdf"}, {".txt", "text/plain"},
      {".json", "application/json"}, {".woff2", "font/woff2"},
  };
  auto found = kTypes.find(extension);
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

}  // namespace shell
