#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/json/JsonValue.h"
#include "platform/services/ServiceError.h"

namespace platform::services {

// A push message as delivered: its notification title and body, and its data payload
// ("gcm.message_id" and the like).
struct PushMessage {
  std::string title;
  std::string body;
  json::Object data;
};

class MessagingDelegate {
 public:
  virtual ~MessagingDelegate() = default;
  // Called on the main queue whenever the service issues a registration token (possibly none).
  virtual void didReceiveRegistrationToken(const std::optional<std::string>& token) = 0;
};

// Push messaging by topic. Completions and delegate calls arrive on the main queue.
class Messaging {
 public:
  virtual ~Messaging() = default;
  // The delegate is held weakly.
  virtual void setDelegate(std::weak_ptr<MessagingDelegate> delegate) = 0;
  virtual void subscribe(const std::string& topic, std::function<void(std::optional<ServiceError>)> completion) = 0;
  // Who receives delivered messages (the application's notification presenter).
  virtual void setMessageHandler(std::function<void(const PushMessage&)> handler) = 0;
  // Issues a registration token to the delegate, on the main queue.
  virtual void start() = 0;
};

// Messaging within this process: start() issues a random registration token; send() delivers a
// message to the handler when the application subscribed to the topic. Can be set to fail.
// Owned by a shared_ptr: a message still on its way when the messaging goes is dropped.
class LocalMessaging final : public Messaging, public std::enable_shared_from_this<LocalMessaging> {
 public:
  void setDelegate(std::weak_ptr<MessagingDelegate> delegate) override { delegate_ = std::move(delegate); }
  void subscribe(const std::string& topic, std::function<void(std::optional<ServiceError>)> completion) override;

  // Issues a registration token to the delegate (none while failing).
  void start() override;
  void setMessageHandler(std::function<void(const PushMessage&)> handler) override { handler_ = std::move(handler); }
  // Delivers `message` on the main queue when `topic` is subscribed. Returns whether it was.
  bool send(const std::string& topic, PushMessage message);

  void setFailing(bool failing) { failing_ = failing; }
  bool isSubscribed(const std::string& topic) const { return topics_.count(topic) > 0; }
  const std::optional<std::string>& token() const { return token_; }

 private:
  std::weak_ptr<MessagingDelegate> delegate_;
  std::function<void(const PushMessage&)> handler_;
  std::set<std::string> topics_;
  std::optional<std::string> token_;
  bool failing_ = false;
};

}  // namespace platform::services
