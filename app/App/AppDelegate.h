#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App/SceneDelegate.h"
#include "platform/runtime/Result.h"
#include "platform/services/messaging/Messaging.h"
#include "platform/services/permissions/SystemPrompts.h"
#include "platform/services/permissions/TrackingAuthorization.h"
#include "platform/services/permissions/UserNotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace wrenfold {

// The application delegate: configures the hosted services at launch, is the delegate of push
// messaging and of the notification centre, and at the first activation of the process asks
// for tracking authorization, then starts the ad service whatever the answer. Made with
// std::make_shared; every callback holds it weakly. Main thread only.
class AppDelegate : public platform::services::MessagingDelegate,
                    public platform::services::UserNotificationCenterDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // The parts of the system the delegate talks to.
  struct System {
    // Configures the hosted services for the process; fails with the reason when it cannot.
    std::function<platform::Result<void>()> configureServices;
    // Where the system's questions are asked (those of `tracking` and `notifications`).
    std::shared_ptr<platform::services::SystemPrompts> prompts;
    std::shared_ptr<platform::services::TrackingAuthorization> tracking;
    std::shared_ptr<platform::services::UserNotificationCenter> notifications;
    // Starts the ad service, without a completion.
    std::function<void()> startAds;

    // The backend from the service configuration (the hosted services, or the embedded store
    // with its sign-in following the file's "failSignIn" switch at every attempt), the shared
    // questions, tracking and notification services, the shared ad service.
    static System standard();
  };

  explicit AppDelegate(System system) : system_(std::move(system)) {}

  // Held until the first activation of the process, then dropped.
  std::shared_ptr<platform::ui::NotificationCenter::Token> applicationDidBecomeActiveToken;

  // Launch: configures the services, becomes the messaging delegate, arranges the tracking
  // question for the first activation, becomes the notification centre's delegate and asks
  // for notification permission (registering for remote notifications once answered without
  // an error). True; false only when the services could not be configured (the reason is in
  // configurationError() and nothing else was done).
  bool didFinishLaunching(platform::ui::Application& application);
  const platform::Error& configurationError() const { return configurationError_; }

  // "Default Configuration" with the connecting session's role.
  SceneConfiguration configurationForConnecting(const SceneSession& session) const;
  void didDiscardSceneSessions(const std::vector<SceneSession>&) {}

  // Writes "🏀Firebase registration token" and the token when there is one, then subscribes
  // to the topic "all" and writes the outcome.
  void didReceiveRegistrationToken(const std::optional<std::string>& token) override;
  // Writes the message id (when "gcm.message_id" is there) and the user information; shows
  // the notification with sound and alert.
  void willPresentNotification(platform::services::UserNotificationCenter& center,
                               const platform::services::UserNotification& notification,
                               std::function<void(unsigned presentation)> completion) override;
  // Writes the same lines and opens nothing.
  void didReceiveNotificationResponse(platform::services::UserNotificationCenter& center,
                                      const platform::services::UserNotificationResponse& response,
                                      std::function<void()> completion) override;

 private:
  void applicationDidBecomeActive();

  System system_;
  platform::Error configurationError_;
};

// What launching made. The caller keeps it for as long as the application runs.
struct ApplicationLaunch {
  std::shared_ptr<AppDelegate> appDelegate;
  std::shared_ptr<SceneDelegate> sceneDelegate;
  std::shared_ptr<WindowScene> scene;
  // Keeps pushes from outside (platform::services::kRemotePushNotification) flowing to the
  // local messaging service.
  std::shared_ptr<platform::ui::NotificationCenter::Token> remotePushes;
};

// Launches the application into `window` as the phone's system does: the application
// delegate's launch; push messaging started (its registration token issued, its messages
// presented through the notification centre; for local messaging, pushes from outside taken
// in); one window scene connected through
// the scene delegate (the launch screen becomes the root); the window made key and any open
// system question shown; the application made active. Fails, with the services' reason, when
// the application did not finish launching. Call once, on the main thread, after the
// application's paths are set.
platform::Result<ApplicationLaunch> launchApplication(std::shared_ptr<platform::ui::Window> window,
                                                     AppDelegate::System system = AppDelegate::System::standard());

}  // namespace wrenfold
