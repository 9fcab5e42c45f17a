#include "platform/services/hosted/HostedFileStorage.h"

#include "platform/runtime/DebugLog.h"
#include "platform/services/hosted/AuthorizedCall.h"

namespace platform::services {

void HostedFileStorage::download(const std::string& path, size_t maxSize, DownloadCompletion completion) {
  const HostedSettings& settings = session_->settings();
  sendAuthorized(
      session_,
      [settings, path, maxSize](const std::string& token) { return rest::download(settings, path, maxSize, token); },
      [path, completion = std::move(completion)](HttpAnswer answer) {
        if (!answer.ok()) {
          DebugLog::write("Hosted download failed:", path, answer.describe());
          completion(std::nullopt, ServiceError{answer.describe()});
          return;
        }
        completion(std::move(answer.body), std::nullopt);
      });
}

}  // namespace platform::services
