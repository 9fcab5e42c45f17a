/*
 * Implements LocalMessaging, whose subscription results, tokens and deliveries are posted to the
 * main queue rather than given inside the call.
 */
#include "platform/services/messaging/Messaging.h"

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Uuid.h"

namespace platform::services {

void LocalMessaging::subscribe(const std::string& topic, std::function<void(std::optional<ServiceError>)> completion) {
  // While failing, the topic is not recorded, so later sends to it return false.
  std::optional<ServiceError> error;
  if (failing_) {
    error = ServiceError{"messaging is unavailable"};
  } else {
    topics_.insert(topic);
  }
  MainQueue::shared().post([completion = std::move(completion), error] { completion(error); });
}

void LocalMessaging::start() {
  // A failing start clears any earlier token, so the delegate receives none.
  token_.reset();
  if (!failing_) token_ = makeUuid();
  MainQueue::shared().post([delegate = delegate_, token = token_] {
    if (auto strong = delegate.lock()) strong->didReceiveRegistrationToken(token);
  });
}

bool LocalMessaging::send(const std::string& topic, PushMessage message) {
  if (!topics_.count(topic)) return false;
  // The handler is read when the message is delivered, not when it is sent, so a handler set in
  // between receives it.
  MainQueue::shared().post(bindWeak(
      [message = std::move(message)](LocalMessaging& self) {
        if (self.handler_) self.handler_(message);
      },
      this));
  return true;
}

}  // namespace platform::services
