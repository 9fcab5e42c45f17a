#pragma once

#include <string>

#include "platform/json/JsonValue.h"

namespace platform::services {

// A notification as the system hands it to the application: what the banner shows and the
// payload that came with it.
struct UserNotification {
  std::string identifier;
  std::string title;
  std::string body;
  json::Object userInfo;
};

// What the user did with a notification; the action is kDefaultAction for a tap on it.
struct UserNotificationResponse {
  static constexpr const char* kDefaultAction = "com.apple.UNNotificationDefaultActionIdentifier";
  UserNotification notification;
  std::string actionIdentifier = kDefaultAction;
};

// What an application may ask for and how a notification is shown (bit masks).
namespace authorization {
inline constexpr unsigned kBadge = 1, kSound = 2, kAlert = 4;
}
namespace presentation {
inline constexpr unsigned kBadge = 1, kSound = 2, kAlert = 4, kList = 8, kBanner = 16;
}

}  // namespace platform::services
