#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/services/messaging/Messaging.h"
#include "platform/ui/NotificationCenter.h"

namespace platform::services {

// A push message reaching the process from outside (the shell's "push" event stands in for
// the push service's connection) is posted on ui::NotificationCenter::shared() under this name
// with userInfo {"topic": text, "title": text, "body": text, "data": object (optional)}.
inline constexpr const char* kRemotePushNotification = "RemotePushArrived";

struct RemotePush {
  std::string topic;
  PushMessage message;
};

// The push a notification carries; none when a member is missing or of the wrong type.
std::optional<RemotePush> remotePushFrom(const json::Value& userInfo);

// Hands every remote push to `messaging`, which delivers it when the topic is subscribed, for
// as long as the returned token is held. Main thread only.
[[nodiscard]] std::shared_ptr<ui::NotificationCenter::Token> deliverRemotePushes(std::weak_ptr<LocalMessaging> messaging);

}  // namespace platform::services
