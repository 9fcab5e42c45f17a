#pragma once

#include <memory>

#include "platform/services/hosted/HostedSession.h"
#include "platform/services/storage/FileStorage.h"

namespace platform::services {

// File storage over the hosted storage API: a download is a GET of the bucket's
// "o/NAME?alt=media" with the session's ID token. A file that is missing, refused, larger than
// the maximum size or not answered within the time limit completes with an error and no data.
// Main thread; completions exactly once, on the main queue.
class HostedFileStorage final : public FileStorage {
 public:
  explicit HostedFileStorage(std::shared_ptr<HostedSession> session) : session_(std::move(session)) {}
  void download(const std::string& path, size_t maxSize, DownloadCompletion completion) override;

 private:
  std::shared_ptr<HostedSession> session_;
};

}  // namespace platform::services
