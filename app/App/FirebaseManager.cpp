/*
 * Chains anonymous sign-in with the start-up loads. signIn asks the configured auth service, and
 * only after a successful sign-in does loadRemoteData fetch the admin configuration and the
 * sticker packages side by side. A CompletionGroup joins the two fetches and delivers the
 * collected errors on the background queue.
 */
#include "app/App/FirebaseManager.h"

#include <memory>

#include "app/Network/NetworkHandler.h"
#include "app/Network/StickerManager.h"
#include "app/Network/Utility.h"
#include "platform/runtime/BackgroundQueue.h"
#include "platform/runtime/CompletionGroup.h"
#include "platform/runtime/DebugLog.h"
#include "platform/services/ServiceSet.h"

namespace wrenfold {
namespace {

using Completion = std::function<void(std::vector<FirebaseManager::LocalError>)>;

// The configuration and the sticker catalogue, joined; on the background queue when both
// have answered.
void loadRemoteData(Completion completion) {
  platform::CompletionGroup loads;
  // Shared, because the configuration callback and the final notification both outlive this
  // function.
  auto errors = std::make_shared<std::vector<FirebaseManager::LocalError>>();

  loads.enter();
  NetworkHandler::shared().fetchAdminConfig([loads, errors](std::optional<AdminConfig> config) mutable {
    if (config) {
      Utility::shared().adminConfig = config;
    } else {
      errors->push_back(FirebaseManager::LocalError::adminConfig);
    }
    loads.leave();
  });

  loads.enter();
  // The sticker outcome is ignored; the callback only leaves the group.
  StickerManager::shared().fetchPackages([loads](std::optional<LocalError>) mutable { loads.leave(); });

  // Registered after both enters, so it fires only once both fetches have answered.
  loads.notify(platform::BackgroundQueue::shared(),
               [errors, completion = std::move(completion)] { completion(*errors); });
}

}  // namespace

FirebaseManager& FirebaseManager::shared() {
  static FirebaseManager* manager = new FirebaseManager();
  return *manager;
}

void FirebaseManager::signIn(Completion completion) {
  platform::services::requireService(platform::services::services().auth, "auth")->signInAnonymously(
      [completion = std::move(completion)](std::optional<platform::services::ServiceError> error) mutable {
        platform::DebugLog::write("sign In Anonymously");
        if (error) {
          // Reports the login error alone; neither fetch is started.
          completion({LocalError::firebaseLogin});
          return;
        }
        loadRemoteData(std::move(completion));
      });
}

}  // namespace wrenfold
