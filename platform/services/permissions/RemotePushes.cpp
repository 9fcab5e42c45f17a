#include "platform/services/permissions/RemotePushes.h"

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"

namespace platform::services {

std::optional<RemotePush> remotePushFrom(const json::Value& userInfo) {
  const json::Value* topic = userInfo.find("topic");
  const json::Value* title = userInfo.find("title");
  const json::Value* body = userInfo.find("body");
  const json::Value* data = userInfo.find("data");
  if (!topic || !topic->asString() || !title || !title->asString() || !body || !body->asString()) return std::nullopt;
  if (data && !data->asObject()) return std::nullopt;
  return RemotePush{*topic->asString(),
                    {*title->asString(), *body->asString(), data ? *data->asObject() : json::Object()}};
}

std::shared_ptr<ui::NotificationCenter::Token> deliverRemotePushes(std::weak_ptr<LocalMessaging> messaging) {
  return ui::NotificationCenter::shared().addObserver(
      kRemotePushNotification, bindWeak(
                                   [](LocalMessaging& local, const ui::Notification& notification) {
                                     auto push = remotePushFrom(notification.userInfo);
                                     if (!push) return;
                                     if (!local.send(push->topic, std::move(push->message))) {
                                       DebugLog::write("LocalMessaging: nobody subscribed to the topic", push->topic,
                                                       "so the push went nowhere");
                                     }
                                   },
                                   std::move(messaging)));
}

}  // namespace platform::services
