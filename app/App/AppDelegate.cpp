/*
 * Launches the application: builds the standard System from the service configuration and the
 * shared platform services, runs the delegate's launch steps, starts push messaging and connects
 * one window scene. configureConfiguredServices installs either the hosted services or the
 * embedded backend with its sign-in wrapped in SwitchableSignIn, and on both paths sets up the
 * cache of channel details. launchApplication stops at once when didFinishLaunching fails. The
 * delegate's callbacks hold it only weakly, so the returned ApplicationLaunch is what keeps it
 * alive. Both notification callbacks write the user information to the log.
 */
#include "app/App/AppDelegate.h"

#include "app/Network/BackendSetup.h"
#include "app/Services/StoreCache.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/services/ServiceSet.h"
#include "platform/services/ads/AdService.h"
#include "platform/services/hosted/HostedServices.h"
#include "platform/services/permissions/RemotePushes.h"
#include "platform/services/permissions/SystemPrompts.h"

namespace wrenfold {
namespace {

namespace json = platform::json;
namespace services = platform::services;
namespace ui = platform::ui;

// What the system's questions call the application, and why it asks to track.
constexpr const char* kApplicationName = "Wrenfold";
// Given to the tracking service in launchApplication, before the delegate exists or any question
// can be asked.
constexpr const char* kTrackingUsageDescription =
    "Your answer decides whether the ads you see in Wrenfold may be chosen from your activity in other apps.";

// A value as the log prints it: texts as they are, anything else as JSON.
std::string printed(const json::Value& value) {
  // Strings are written bare; serializing them would add JSON quotes.
  if (const std::string* text = value.asString()) return *text;
  // A value that cannot be serialized logs as an empty line instead of failing.
  return json::serialize(value).value_or("");
}

// The embedded sign-in, following the service configuration's "failSignIn" switch as the file
// says at each attempt, so that sign-in can be taken down and brought back while the
// application runs (the way a network comes and goes). A configuration that can no longer be
// read leaves the switch where it was.
class SwitchableSignIn final : public services::Authentication {
 public:
  explicit SwitchableSignIn(std::shared_ptr<services::LocalAuthentication> local) : local_(std::move(local)) {}
  void signInAnonymously(std::function<void(std::optional<services::ServiceError>)> completion) override {
    if (auto configuration = readServiceConfiguration(); configuration.ok()) {
      // Set before delegating, so the attempt that follows already sees the switch as the file now
      // has it.
      local_->setFailing(configuration.value().embedded.failSignIn);
    }
    local_->signInAnonymously(std::move(completion));
  }

 private:
  std::shared_ptr<services::LocalAuthentication> local_;
};

// Channel details read in earlier launches are shown at once, and kept for the next ones.
void keepChannelDetails(const ChannelDetailsSettings& settings) {
  // A process-wide instance, so these settings apply to every reader of channel details.
  StoreCache& cache = StoreCache::shared();
  cache.maxAge = settings.maxAgeSeconds;
  // Records live in the configured file, bounded by maxRecords.
  cache.keepInFile(std::make_shared<StoreCacheFile>(settings.file, settings.maxRecords));
}

// The configured backend: the hosted services, or the embedded store with its switchable
// sign-in. Either way, channel details are kept across launches.
platform::Result<void> configureConfiguredServices() {
  auto read = readServiceConfiguration();
  // Returned before any service set is installed, so didFinishLaunching stops with this reason.
  if (!read.ok()) return read.failure();
  const ServiceConfiguration& configuration = read.value();
  // Any other backend value, including an empty one, selects the embedded store.
  if (configuration.backend == "hosted") {
    auto hosted = services::makeHostedServices(
        configuration.hosted, std::make_shared<services::FileKeyStore>(configuration.hostedKeyStoreFile));
    services::configureServices(std::move(hosted.set));
    keepChannelDetails(configuration.channelDetails);
    return {};
  }
  // A backend failure also returns before the channel-details cache is touched.
  auto embedded = configureBackend();
  if (!embedded.ok()) return embedded.failure();
  keepChannelDetails(configuration.channelDetails);
  // The set installed by configureBackend is read back and only its auth is replaced, so every
  // other service it holds is kept.
  services::ServiceSet set = services::services();
  set.auth = std::make_shared<SwitchableSignIn>(embedded.value().auth);
  services::configureServices(std::move(set));
  return {};
}

void logNotification(const json::Object& userInfo) {
  // The id line appears only when that key is present; the whole user information follows as JSON.
  if (const json::Value* id = userInfo.find("gcm.message_id")) platform::DebugLog::write("Message ID: " + printed(*id));
  platform::DebugLog::write(printed(json::Value::object(userInfo)));
}

}  // namespace

AppDelegate::System AppDelegate::System::standard() {
  return {configureConfiguredServices,
          services::SystemPrompts::shared().shared_from_this(),
          services::TrackingAuthorization::shared().shared_from_this(),
          services::UserNotificationCenter::shared().shared_from_this(),
          [] { services::AdService::shared().start(); }};
}

bool AppDelegate::didFinishLaunching(ui::Application& /*application*/) {
  if (auto configured = system_.configureServices(); !configured.ok()) {
    // Kept for launchApplication, which returns it; no delegate is set and no observer added on
    // this path.
    configurationError_ = configured.failure();
    return false;
  }

  // With no messaging service configured, the delegate is simply not set.
  if (const auto& messaging = services::services().messaging) messaging->setDelegate(weak_from_this());

  // The token keeps the observer registered; applicationDidBecomeActive drops it after the first
  // activation.
  applicationDidBecomeActiveToken = ui::NotificationCenter::shared().addObserver(
      ui::Application::kDidBecomeActiveNotification, [weak = weak_from_this()](const ui::Notification&) {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
      });

  system_.notifications->setDelegate(weak_from_this());
  system_.notifications->requestAuthorization(
      services::authorization::kAlert | services::authorization::kBadge | services::authorization::kSound,
      [notifications = std::weak_ptr(system_.notifications)](bool /*granted*/, std::optional<services::ServiceError> error) {
        if (error) {
          platform::DebugLog::write("Error requesting Notification permission " + error->message);
          return;
        }
        // Registration is posted to the main queue, and skipped if the notification centre is gone
        // by then.
        platform::MainQueue::shared().post([notifications] {
          if (auto center = notifications.lock()) center->registerForRemoteNotifications();
        });
      });
  return true;
}

void AppDelegate::applicationDidBecomeActive() {
  system_.tracking->requestAuthorization(
      [startAds = system_.startAds](services::TrackingAuthorizationStatus) { startAds(); });
  // Dropping the token ends the observation, so the tracking question is asked at the first
  // activation only.
  applicationDidBecomeActiveToken.reset();
}

SceneConfiguration AppDelegate::configurationForConnecting(const SceneSession& session) const {
  return {"Default Configuration", session.role};
}

void AppDelegate::didReceiveRegistrationToken(const std::optional<std::string>& token) {
  // Written even when no token came.
  platform::DebugLog::write("🏀Firebase registration token");
  if (token) platform::DebugLog::write(*token);
  const auto& messaging = services::services().messaging;
  if (!messaging) return;
  // Subscribes again each time a token arrives; the outcome is only logged.
  messaging->subscribe("all", [](std::optional<services::ServiceError> error) {
    if (error) {
      platform::DebugLog::write("Error subscribing to `all` topic " + error->message);
    } else {
      platform::DebugLog::write("Subscribed to topic `all`");
    }
  });
}

void AppDelegate::willPresentNotification(services::UserNotificationCenter& /*center*/,
                                          const services::UserNotification& notification,
                                          std::function<void(unsigned)> completion) {
  logNotification(notification.userInfo);
  // Presented with sound and alert, but no badge, even while the application is in front.
  completion(services::presentation::kSound | services::presentation::kAlert);
}

void AppDelegate::didReceiveNotificationResponse(services::UserNotificationCenter& /*center*/,
                                                 const services::UserNotificationResponse& response,
                                                 std::function<void()> completion) {
  logNotification(response.notification.userInfo);
  // Completed at once; the response triggers nothing but the log lines.
  completion();
}

platform::Result<ApplicationLaunch> launchApplication(std::shared_ptr<ui::Window> window, AppDelegate::System system) {
  auto& application = ui::Application::shared();
  // Copied out before `system` is moved into the delegate, after which its members are no longer
  // reachable here.
  auto prompts = system.prompts;
  prompts->setApplicationName(kApplicationName);
  system.tracking->setUsageDescription(kTrackingUsageDescription);
  auto notifications = system.notifications;

  ApplicationLaunch launch;
  launch.appDelegate = std::make_shared<AppDelegate>(std::move(system));
  // On failure the delegate is dropped with the launch and only the reason is returned.
  if (!launch.appDelegate->didFinishLaunching(application)) return launch.appDelegate->configurationError();

  if (const auto& messaging = services::services().messaging) {
    // The notification centre is held weakly; a push arriving after it is gone is dropped.
    messaging->setMessageHandler([center = std::weak_ptr(notifications)](const services::PushMessage& message) {
      if (auto strong = center.lock()) strong->deliverPush(message);
    });
    // Only local messaging gets pushes from outside; the token must stay in the launch to keep
    // them flowing.
    if (auto local = std::dynamic_pointer_cast<services::LocalMessaging>(messaging)) {
      launch.remotePushes = services::deliverRemotePushes(local);
    }
    // Started after the handler and the delegate are in place, so its first token and messages
    // reach them.
    messaging->start();
  }

  const SceneSession session{"main", SceneSessionRole::windowApplication};
  const SceneConfiguration configuration = launch.appDelegate->configurationForConnecting(session);
  launch.scene = std::make_shared<WindowScene>(SceneSession{session.persistentIdentifier, configuration.role}, window);
  launch.sceneDelegate = std::make_shared<SceneDelegate>();
  // The window and prompts are given before willConnect, which installs the launch screen into
  // that window.
  launch.sceneDelegate->window = window;
  launch.sceneDelegate->systemPrompts = prompts;
  application.setKeyWindow(window);
  launch.sceneDelegate->willConnect(launch.scene, session, {});
  // Shown after the launch screen became the root, so an open question sits above it.
  if (window) prompts->showPending(*window);

  // Activation comes last, after the first-activation observer from didFinishLaunching and the
  // scene are in place.
  application.becomeActive();
  launch.sceneDelegate->sceneDidBecomeActive(*launch.scene);
  return launch;
}

}  // namespace wrenfold
