#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/Result.h"

namespace platform::services {

// The application's own copies of files the user picked (from the photo library or the
// document picker): each in a new folder of its own, under its (made safe) original name, so
// copies never collide and keep a name worth sharing. A copy appears complete or not at all.
// Blocking file work; any thread.
class PickedFileStore {
 public:
  explicit PickedFileStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // The data folder's "picked-files" (created, mode 0700); an empty folder path, with which
  // every copy fails, when it cannot be made.
  static PickedFileStore inDataFolder();

  const std::filesystem::path& folder() const { return folder_; }

  // Copies the regular file at `source`. The copy's path; fails as Invalid when `source` is no
  // regular file, as Unavailable when the copy cannot be made.
  Result<std::filesystem::path> copyIn(const std::filesystem::path& source) const;
  // Writes `bytes` as a new file named after `suggestedName` (e.g. an uploaded file's name).
  // Fails as Unavailable when the file cannot be made.
  Result<std::filesystem::path> store(std::string_view suggestedName, std::string_view bytes) const;

  // `suggested` reduced to a plain file name: its last path component, with every character
  // but ASCII letters, digits, space and "._-()" replaced by "_", no leading dots, at most
  // 120 bytes (the extension kept); "file" when nothing is left.
  static std::string safeFileName(std::string_view suggested);

 private:
  // A new empty folder for one copy; fails as Unavailable.
  Result<std::filesystem::path> newSlot() const;

  std::filesystem::path folder_;
};

}  // namespace platform::services
