#include "shell/server/PickedUploads.h"

#include <charconv>

namespace shell {

std::optional<std::string> PickedUploads::add(std::string_view suggestedName, std::string_view bytes, std::string* error) {
  if (bytes.size() > kMaxBytes) {
    if (error) *error = "a picked file is at most " + std::to_string(kMaxBytes / (1024 * 1024)) + " MiB";
    return std::nullopt;
  }
  auto copy = store().store(suggestedName, bytes, error);
  if (!copy) return std::nullopt;
  return keep(std::move(*copy));
}

std::optional<std::string> PickedUploads::addFromLibrary(std::string_view name, bool* notListed, std::string* error) {
  if (notListed) *notListed = false;
  const auto video = library_.find(name);
  if (!video) {
    if (notListed) *notListed = true;
    if (error) *error = "the library lists no video called \"" + std::string(name) + "\"";
    return std::nullopt;
  }
  if (video->size > kMaxBytes) {
    if (error) *error = "a picked file is at most " + std::to_string(kMaxBytes / (1024 * 1024)) + " MiB";
    return std::nullopt;
  }
  auto copy = store().copyIn(video->path, error);
  if (!copy) return std::nullopt;
  return keep(std::move(*copy));
}

platform::services::PickedFileStore PickedUploads::store() {
  std::lock_guard lock(mutex_);
  if (!store_) store_ = platform::services::PickedFileStore::inDataFolder();
  return *store_;
}

std::string PickedUploads::keep(std::filesystem::path copy) {
  std::lock_guard lock(mutex_);
  copies_.push_back(std::move(copy));
  return std::to_string(copies_.size() - 1);
}

std::optional<std::filesystem::path> PickedUploads::find(std::string_view number) const {
  size_t index = 0;
  const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), index);
  if (number.empty() || failure != std::errc() || end != number.data() + number.size()) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (index >= copies_.size()) return std::nullopt;
  return copies_[index];
}

}  // namespace shell
