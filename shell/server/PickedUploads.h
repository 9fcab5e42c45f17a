#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/media/PickedFileStore.h"
#include "platform/services/media/VideoLibrary.h"

namespace shell {

// Files the user chose in the browser for a picker, each kept as the application's own copy
// (in the data folder's picked files, under a name made safe) and known by an opaque number
// until a "pick" event hands it to the picker: files sent from the browser's file chooser,
// and videos chosen from the photo library (the user's videos folder). The browser names only
// the number, or a library video by its listed name; no path ever comes from the request.
// Thread-safe.
class PickedUploads {
 public:
  static constexpr size_t kMaxBytes = 512 * 1024 * 1024;

  // `store` defaults to PickedFileStore::inDataFolder(), made on first use; `library` to the
  // user's videos folder.
  explicit PickedUploads(std::optional<platform::services::PickedFileStore> store = std::nullopt,
                         std::optional<platform::services::VideoLibrary> library = std::nullopt)
      : store_(std::move(store)), library_(library ? std::move(*library) : platform::services::VideoLibrary::user()) {}

  // Keeps `bytes` under `suggestedName`; the upload's number. Fails as Invalid when `bytes`
  // is longer than kMaxBytes, and as PickedFileStore::store() does. Blocking file work; call
  // it off the main thread.
  platform::Result<std::string> add(std::string_view suggestedName, std::string_view bytes);

  const platform::services::VideoLibrary& library() const { return library_; }
  // Copies the library video listed as `name`; the upload's number. Fails as NotFound when
  // the library lists no such name, as Invalid when the video is longer than kMaxBytes, and
  // as PickedFileStore::copyIn() does. Blocking file work; call it off the main thread.
  platform::Result<std::string> addFromLibrary(std::string_view name);
  // The copy's path for an upload's number; none for a number never given out.
  std::optional<std::filesystem::path> find(std::string_view number) const;

 private:
  mutable std::mutex mutex_;
  // The store, made on first use.
  platform::services::PickedFileStore store();
  // Remembers a copy; its number.
  std::string keep(std::filesystem::path copy);

  std::optional<platform::services::PickedFileStore> store_;
  const platform::services::VideoLibrary library_;
  std::vector<std::filesystem::path> copies_;
};

}  // namespace shell
