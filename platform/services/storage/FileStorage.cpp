#include "platform/services/storage/FileStorage.h"

#include <filesystem>
#include <fstream>

#include "platform/runtime/MainQueue.h"

namespace platform::services {

StorageReference StorageReference::child(const std::string& path) const {
  StorageReference next = *this;
  next.path_ = path_.empty() ? path : path_ + "/" + path;
  return next;
}

bool LocalFileStorage::isSafePath(const std::string& path) {
  if (path.empty()) return false;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part(path.data() + start, slash - start);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos ||
        part.find('\\') != std::string_view::npos) {
      return false;
    }
    start = slash + 1;
  }
  return true;
}

void LocalFileStorage::download(const std::string& path, size_t maxSize, DownloadCompletion completion) {
  std::optional<std::string> data;
  std::optional<ServiceError> error;
  if (!isSafePath(path)) {
    error = ServiceError{"invalid storage path: " + path};
  } else {
    const std::filesystem::path file = std::filesystem::path(folder_) / path;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) {
      error = ServiceError{"object does not exist: " + path};
    } else if (size > maxSize) {
      error = ServiceError{"object is larger than the maximum size: " + path};
    } else {
      std::ifstream in(file, std::ios::binary);
      std::string bytes(static_cast<size_t>(size), '\0');
      if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        error = ServiceError{"cannot read object: " + path};
      } else {
        data = std::move(bytes);
      }
    }
  }
  MainQueue::shared().post([completion = std::move(completion), data = std::move(data), error = std::move(error)]() mutable {
    completion(std::move(data), std::move(error));
  });
}

}  // namespace platform::services
