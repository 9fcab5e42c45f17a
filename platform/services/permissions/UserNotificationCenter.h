#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/ServiceError.h"
#include "platform/services/messaging/Messaging.h"
#include "platform/services/permissions/NotificationBannerView.h"
#include "platform/services/permissions/SystemPrompts.h"
#include "platform/services/permissions/UserNotification.h"

namespace platform::services {

class UserNotificationCenter;

// The application's side of notifications. Both calls come on the main thread; each must
// call its completion (at once or later).
class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
  // A notification arrived while the application is in the foreground; the completion says
  // how to show it (presentation:: bits; 0 shows nothing).
  virtual void willPresentNotification(UserNotificationCenter& center, const UserNotification& notification,
                                       std::function<void(unsigned presentation)> completion) = 0;
  // The user acted on a notification (tapped its banner).
  virtual void didReceiveNotificationResponse(UserNotificationCenter& center, const UserNotificationResponse& response,
                                              std::function<void()> completion) = 0;
};

// The system's notification centre: the permission to show notifications (asked once as a
// SystemPrompts question: "Don’t Allow" or "Allow"), the registration for remote
// notifications, and the presentation of arriving notifications as a banner at the top of
// the key window's topmost screen for kBannerSeconds (on the main queue's clock), which the
// user may tap. A notification is shown only with permission: in the foreground as the
// delegate asks (alert or banner shows it, sound rings it), otherwise with alert and sound.
//
// Until the user answers the permission question, a setting may answer in their place (runs
// without a page and tests): its default comes from $WRENFOLD_NOTIFICATIONS_ANSWER: "granted",
// "denied", or "error" (the request fails with an error); "ask", unset or anything else asks.
//
// Made with std::make_shared; callbacks hold it weakly. Main thread only.
class UserNotificationCenter : public std::enable_shared_from_this<UserNotificationCenter> {
 public:
  static constexpr double kBannerSeconds = 5;
  enum class PresetAnswer { granted, denied, error };

  // Over SystemPrompts::shared(), preset from the environment; never destroyed.
  static UserNotificationCenter& shared();
  explicit UserNotificationCenter(std::shared_ptr<SystemPrompts> prompts) : prompts_(std::move(prompts)) {}

  static std::optional<PresetAnswer> presetFromEnvironment();
  void setPresetAnswer(std::optional<PresetAnswer> answer) { preset_ = answer; }

  // Held weakly.
  void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) { delegate_ = std::move(delegate); }

  // `options` are authorization:: bits. The completion runs later on the main queue with
  // whether notifications may be shown, or with an error (then not granted). Once answered,
  // later requests get the same answer without asking.
  void requestAuthorization(unsigned options, std::function<void(bool granted, std::optional<ServiceError>)> completion);
  bool isAuthorized() const { return granted_.value_or(false); }

  void registerForRemoteNotifications() { registeredForRemote_ = true; }
  bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }

  // Hands an arriving notification to the application and shows it as described above.
  void deliver(UserNotification notification);
  // A push message as a notification: identified by its "gcm.message_id" when it has one,
  // its user information the message's data plus "aps" {"alert": {"title", "body"},
  // "sound": "default"}.
  void deliverPush(const PushMessage& message);

  // The banner on screen, or null.
  std::shared_ptr<NotificationBannerView> banner() const { return banner_.lock(); }

 private:
  void answered(bool granted, std::optional<ServiceError> error);
  void show(const UserNotification& notification, bool sound);
  void tapped(const std::shared_ptr<NotificationBannerView>& banner);

  std::shared_ptr<SystemPrompts> prompts_;
  std::optional<PresetAnswer> preset_;
  std::weak_ptr<UserNotificationCenterDelegate> delegate_;
  std::optional<bool> granted_;
  std::optional<ServiceError> error_;
  std::vector<std::function<void(bool, std::optional<ServiceError>)>> waiting_;
  bool registeredForRemote_ = false;
  std::weak_ptr<NotificationBannerView> banner_;
};

}  // namespace platform::services
