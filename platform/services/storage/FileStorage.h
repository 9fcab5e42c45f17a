#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/ServiceError.h"

namespace platform::services {

using DownloadCompletion = std::function<void(std::optional<std::string> data, std::optional<ServiceError> error)>;

// Hosted file storage: files under slash paths ("config/admin.json"). The completion is
// delivered exactly once, on the main queue.
class FileStorage {
 public:
  virtual ~FileStorage() = default;
  // The file's bytes, or an error when it is missing, unreadable or larger than `maxSize`.
  virtual void download(const std::string& path, size_t maxSize, DownloadCompletion completion) = 0;
};

// A file in storage. Cheap to copy.
class StorageReference {
 public:
  StorageReference() = default;
  explicit StorageReference(std::shared_ptr<FileStorage> storage) : storage_(std::move(storage)) {}

  // The file at `path` below this reference ("config/admin.json").
  StorageReference child(const std::string& path) const;
  void getData(size_t maxSize, DownloadCompletion completion) const {
    storage_->download(path_, maxSize, std::move(completion));
  }
  const std::string& path() const { return path_; }

 private:
  std::shared_ptr<FileStorage> storage_;
  std::string path_;
};

// Storage kept in a local folder. Paths are checked: only plain names separated by "/"
// (no "..", no ".", no empty or absolute parts) reach the file system.
class LocalFileStorage final : public FileStorage {
 public:
  explicit LocalFileStorage(std::string folder) : folder_(std::move(folder)) {}
  void download(const std::string& path, size_t maxSize, DownloadCompletion completion) override;

  // Whether `path` is one this storage accepts.
  static bool isSafePath(const std::string& path);

 private:
  std::string folder_;
};

}  // namespace platform::services
