/*
 * Keeps each picked file as a numbered copy. add() and addFromLibrary() check the size limit
 * first. They then have the lazily made store write or copy the file outside the lock, and take
 * the lock again only to append the copy's path, whose index becomes its number. find() parses
 * that number back to the path.
 */
#include "shell/server/PickedUploads.h"

#include <charconv>

namespace shell {

namespace {

platform::Error tooLarge() {
  return platform::invalid("a picked file is at most " + std::to_string(PickedUploads::kMaxBytes / (1024 * 1024)) +
                           " MiB");
}

}  // namespace

platform::Result<std::string> PickedUploads::add(std::string_view suggestedName, std::string_view bytes) {
  // The limit is checked before any file work, so an oversized upload never reaches the store.
  if (bytes.size() > kMaxBytes) return tooLarge();
  auto copy = store().store(suggestedName, bytes);
  if (!copy.ok()) return copy.failure();
  return keep(std::move(copy).value());
}

platform::Result<std::string> PickedUploads::addFromLibrary(std::string_view name) {
  const auto video = library_.find(name);
  if (!video) return platform::notFound("the library lists no video called \"" + std::string(name) + "\"");
  if (video->size > kMaxBytes) return tooLarge();
  auto copy = store().copyIn(video->path);
  if (!copy.ok()) return copy.failure();
  return keep(std::move(copy).value());
}

platform::services::PickedFileStore PickedUploads::store() {
  std::lock_guard lock(mutex_);
  // Built under the lock so that two first calls cannot both make it; the store is returned by
  // value, so the file work in add() runs after the lock is released.
  if (!store_) store_ = platform::services::PickedFileStore::inDataFolder();
  return *store_;
}

std::string PickedUploads::keep(std::filesystem::path copy) {
  std::lock_guard lock(mutex_);
  copies_.push_back(std::move(copy));
  // copies_ only grows, so a number always names the same copy; the third copy kept gets "2".
  return std::to_string(copies_.size() - 1);
}

std::optional<std::filesystem::path> PickedUploads::find(std::string_view number) const {
  size_t index = 0;
  const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), index);
  // The whole text must be decimal digits: "", "1x" or "-1" give none, so a number is never read
  // only in part.
  if (number.empty() || failure != std::errc() || end != number.data() + number.size()) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (index >= copies_.size()) return std::nullopt;
  return copies_[index];
}

}  // namespace shell
