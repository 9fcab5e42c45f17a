#pragma once

#include <functional>
#include <memory>

#include "platform/services/permissions/UserNotification.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::services {

// The banner the system shows at the top of the screen for a notification: the application's
// name, the title and the body. The shell draws its labels; its own state adds "title",
// "body" and "sound" (whether it came with a sound). A tap on it runs `onTap`. Main thread only.
class NotificationBannerView : public ui::View {
 public:
  static constexpr double kHeight = 88;

  NotificationBannerView(const std::string& applicationName, UserNotification notification, bool sound,
                         std::function<void()> onTap);
  std::string_view kind() const override { return "notificationBanner"; }

  const UserNotification& notification() const { return notification_; }
  bool withSound() const { return sound_; }
  void describe(json::Object& out) const override;

 private:
  UserNotification notification_;
  bool sound_;
};

}  // namespace platform::services
