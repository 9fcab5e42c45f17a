/*
 * Serves stored objects from a local folder and builds slash-joined references to them. A
 * reference's getData passes its path to download, which rejects unsafe paths, reads the file up
 * to maxSize and turns read failures into messages through readFailure. Every outcome is posted to
 * the main queue instead of being passed to the completion directly.
 */
#include "platform/services/storage/FileStorage.h"

#include <filesystem>

#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ReadFile.h"

namespace platform::services {
namespace {

// Why a stored object within the size asked for could not be read.
ServiceError readFailure(ErrorKind kind, const std::string& path) {
  switch (kind) {
    case ErrorKind::NotFound:
      return {"object does not exist: " + path};
    case ErrorKind::Invalid:
      return {"object is larger than the maximum size: " + path};
    case ErrorKind::Refused:
    case ErrorKind::Unavailable:
      return {"cannot read object: " + path};
  }
  unknownErrorKind(kind);
}

}  // namespace

StorageReference StorageReference::child(const std::string& path) const {
  StorageReference next = *this;
  // From an empty root the name is used as given, so "config" then "admin.json" gives
  // "config/admin.json".
  next.path_ = path_.empty() ? path : path_ + "/" + path;
  return next;
}

bool LocalFileStorage::isSafePath(const std::string& path) {
  if (path.empty()) return false;
  size_t start = 0;
  // A leading, trailing or doubled slash yields an empty part and rejects the path; "a//b" fails
  // at its second part.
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
    // The error_code overload reports failure instead of throwing, and a missing entry and a
    // directory both count as not existing.
    if (!std::filesystem::is_regular_file(file, ec)) {
      error = ServiceError{"object does not exist: " + path};
    } else if (auto bytes = readFile(file, maxSize); bytes.ok()) {
      data = std::move(bytes).value();
    } else {
      error = readFailure(bytes.kind(), path);
    }
  }
  MainQueue::shared().post([completion = std::move(completion), data = std::move(data), error = std::move(error)]() mutable {
    completion(std::move(data), std::move(error));
  });
}

}  // namespace platform::services
