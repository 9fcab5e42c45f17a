#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/media/PickedFileStore.h"

namespace shell {

// Files the user chose in the browser for a picker, each kept as the application's own copy
// (in the data folder's picked files, under a name made safe) and known by an opaque number
// until a "pick" event hands it to the picker. The browser names only the number; the
// copy's path never comes from the request. Thread-safe.
class PickedUploads {
 public:
  static constexpr size_t kMaxBytes = 512 * 1024 * 1024;

  // `store` defaults to PickedFileStore::inDataFolder(), made on first use.
  explicit PickedUploads(std::optional<platform::services::PickedFileStore> store = std::nullopt)
      : store_(std::move(store)) {}

  // Keeps `bytes` under `suggestedName`; the upload's number, or none with `error` set.
  // Blocking file work; call it off the main thread.
  std::optional<std::string> add(std::string_view suggestedName, std::string_view bytes, std::string* error);
  // The copy's path for an upload's number; none for a number never given out.
  std::optional<std::filesystem::path> find(std::string_view number) const;

 private:
  mutable std::mutex mutex_;
  std::optional<platform::services::PickedFileStore> store_;
  std::vector<std::filesystem::path> copies_;
};

}  // namespace shell
