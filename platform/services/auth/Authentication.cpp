/*
 * Local anonymous sign-in: it counts each attempt, then answers on the main queue, with an error
 * only when set to fail.
 */
#include "platform/services/auth/Authentication.h"

#include "platform/runtime/MainQueue.h"

namespace platform::services {

void LocalAuthentication::signInAnonymously(std::function<void(std::optional<ServiceError> error)> completion) {
  ++signIns_;
  std::optional<ServiceError> error;
  if (failing_) error = ServiceError{"anonymous sign-in is unavailable"};
  MainQueue::shared().post([completion = std::move(completion), error] { completion(error); });
}

}  // namespace platform::services
