/*
 * Turns remote-push notifications into LocalMessaging deliveries: an observer parses each
 * notification's userInfo and sends the message under its topic.
 */
#include "platform/services/permissions/RemotePushes.h"

#include "platform/runtime/DebugLog.h"

namespace platform::services {

std::optional<RemotePush> remotePushFrom(const json::Value& userInfo) {
  const std::string* topic = userInfo.findString("topic");
  const std::string* title = userInfo.findString("title");
  const std::string* body = userInfo.findString("body");
  const json::Value* data = userInfo.find("data");
  if (!topic || !title || !body) return std::nullopt;
  // "data" may be absent, which gives an empty payload, but when present it must be an object.
  if (data && !data->asObject()) return std::nullopt;
  return RemotePush{*topic, {*title, *body, data ? *data->asObject() : json::Object()}};
}

std::shared_ptr<ui::NotificationCenter::Token> deliverRemotePushes(std::weak_ptr<LocalMessaging> messaging) {
  return ui::NotificationCenter::shared().addObserver(
      kRemotePushNotification, [messaging = std::move(messaging)](const ui::Notification& notification) {
        auto push = remotePushFrom(notification.userInfo);
        auto local = messaging.lock();
        // A malformed push, or one arriving after the messaging is gone, is dropped without a log
        // line.
        if (!push || !local) return;
        if (!local->send(push->topic, std::move(push->message))) {
          DebugLog::write("LocalMessaging: nobody subscribed to the topic", push->topic, "so the push went nowhere");
        }
      });
}

}  // namespace platform::services
