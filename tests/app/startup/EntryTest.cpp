/*
 * Tests the app's entry points on the EntryTest fixture: AppDelegate's launch, its notification
 * and tracking questions and the start of ads, SceneDelegate's launch screen and hand-over to the
 * tab bar, and launchApplication as a whole. The fixture supplies the system, a prompts queue,
 * tracking and notification services with preset answers, and an events list. The expectations
 * show that list recording "configure" and "start ads". Shared objects such as the application,
 * the device id and the interstitial outlive a test, so tests reset the ones they touch.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/App/AppDelegate.h"
#include "app/App/LandingViewController.h"
#include "app/App/SceneDelegate.h"
#include "app/App/TabBarViewController.h"
#include "app/Network/Utility.h"
#include "app/Services/Ads/GoogleAdsManager.h"
#include "platform/runtime/DebugLog.h"
#include "tests/app/startup/EntryTestSupport.h"

namespace wrenfold {
namespace {

namespace services = platform::services;
namespace ui = platform::ui;
using Status = services::TrackingAuthorizationStatus;
using NotificationPreset = services::UserNotificationCenter::PresetAnswer;

struct AppDelegateTest : startuptest::EntryTest {
  // Each call builds a new AppDelegate on the fixture's system and expects didFinishLaunching to
  // succeed.
  std::shared_ptr<AppDelegate> launched() {
    auto app = std::make_shared<AppDelegate>(system());
    EXPECT_TRUE(app->didFinishLaunching(ui::Application::shared()));
    return app;
  }
};

// Tracking is asked at the first activation only, whatever the answer is the ad service then
// starts once, and nothing of it happens before that activation.
TEST_F(AppDelegateTest, TheFirstActivationAsksForTrackingAndThenStartsTheAds) {
  struct Case {
    std::optional<Status> preset;
    std::optional<size_t> button;
  };
  // The first two cases leave tracking unanswered and pick button 1 or 0 on its alert; the others
  // preset authorized, denied or restricted, so no alert appears.
  const Case cases[] = {{std::nullopt, 1}, {std::nullopt, 0}, {Status::authorized, std::nullopt},
                        {Status::denied, std::nullopt}, {Status::restricted, std::nullopt}};
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(std::make_shared<ui::ViewController>());
  ui::Application::shared().setKeyWindow(window);
  for (const Case& c : cases) {
    // Every case without a button has a preset, so the trace names that preset's status.
    SCOPED_TRACE(c.button ? "answered " + std::to_string(*c.button) : std::string(services::trackingStatusName(*c.preset)));
    // The shared application persists across cases, so it is made inactive first and the next
    // becomeActive is a first activation for the new delegate.
    ui::Application::shared().resignActive();
    events.clear();
    tracking = std::make_shared<services::TrackingAuthorization>(prompts);
    tracking->setPresetAnswer(c.preset);
    notifications = std::make_shared<services::UserNotificationCenter>(prompts);
    // Notifications are preset to granted so their question puts no alert on the window.
    notifications->setPresetAnswer(NotificationPreset::granted);
    auto app = launched();
    testsupport::drainMain();
    EXPECT_EQ(events, (std::vector<std::string>{"configure"}));
    EXPECT_TRUE(app->applicationDidBecomeActiveToken);
    EXPECT_FALSE(alertOnTop(*window));

    ui::Application::shared().becomeActive();
    // The token is dropped at the first activation, which is why the second activation further
    // down asks nothing.
    EXPECT_FALSE(app->applicationDidBecomeActiveToken);
    if (c.button) {
      auto alert = alertOnTop(*window);
      ASSERT_TRUE(alert);
      testsupport::drainMain();
      EXPECT_EQ(events.size(), 1u);  // no ads before the answer
      alert->userSelectedAction(*c.button);
    }
    testsupport::drainMain();
    EXPECT_EQ(events, (std::vector<std::string>{"configure", "start ads"}));

    // A later activation shows no alert and adds no event.
    ui::Application::shared().resignActive();
    ui::Application::shared().becomeActive();
    testsupport::drainMain();
    EXPECT_FALSE(alertOnTop(*window));
    EXPECT_EQ(events, (std::vector<std::string>{"configure", "start ads"}));
  }
}

// The notification permission is asked at launch; any answer without an error registers for
// remote notifications, an error is only written down.
TEST_F(AppDelegateTest, NotificationPermissionThenRemoteRegistration) {
  struct Case {
    const char* name;
    std::optional<NotificationPreset> preset;
    bool registered;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"granted", NotificationPreset::granted, true, {}},
      {"refused", NotificationPreset::denied, true, {}},
      {"failed", NotificationPreset::error, false,
       {"\"Error requesting Notification permission Notifications are not allowed for this application "
        "(UNErrorDomain error 1)\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notifications = std::make_shared<services::UserNotificationCenter>(prompts);
    notifications->setPresetAnswer(c.preset);
    // A new capture per case, so each case compares only its own log lines.
    platform::DebugLogCapture log;
    auto app = launched();
    // The permission answer is handled on the main queue, so nothing is registered until the queue
    // is drained.
    EXPECT_FALSE(notifications->isRegisteredForRemoteNotifications());
    testsupport::drainMain();
    EXPECT_EQ(notifications->isRegisteredForRemoteNotifications(), c.registered);
    EXPECT_EQ(log.lines(), c.lines);
  }
}

TEST_F(AppDelegateTest, ServicesAreConfiguredBeforeAnythingElseAndAFailureStopsTheLaunch) {
  auto window = std::make_shared<ui::Window>();
  // With configuration failing, the launch stops at configure: no root view, no queued prompts,
  // and the application stays inactive.
  configurationFails = true;
  const auto launch = launchApplication(window, system());
  ASSERT_FALSE(launch.ok());
  EXPECT_EQ(launch.error(), "the service configuration is missing");
  EXPECT_EQ(events, (std::vector<std::string>{"configure"}));
  EXPECT_FALSE(window->rootViewController());
  EXPECT_EQ(prompts->pendingCount(), 0u);
  EXPECT_EQ(ui::Application::shared().state(), ui::Application::State::Inactive);

  auto app = std::make_shared<AppDelegate>(system());
  // The configuration keeps the connecting session's role even for an external display.
  EXPECT_EQ(app->configurationForConnecting({"s", SceneSessionRole::windowExternalDisplay}).name, "Default Configuration");
  EXPECT_EQ(app->configurationForConnecting({"s", SceneSessionRole::windowExternalDisplay}).role,
            SceneSessionRole::windowExternalDisplay);
}

struct SceneDelegateTest : startuptest::EntryTest {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<SceneDelegate> scene = std::make_shared<SceneDelegate>();
  void SetUp() override {
    EntryTest::SetUp();
    scene->window = window;
    // Utility::shared() keeps its device id across tests, so it is cleared to show whether this
    // test's connection sets it.
    Utility::shared().deviceId.clear();
  }
};

TEST_F(SceneDelegateTest, OnlyAWindowSceneGetsTheLaunchScreenAndTheDeviceIdentity) {
  const SceneSession session{"s", SceneSessionRole::templateApplication};
  // A scene that is not a window scene gets neither a root view controller nor a device id.
  scene->willConnect(std::make_shared<Scene>(session), session, {});
  EXPECT_FALSE(window->rootViewController());
  EXPECT_EQ(Utility::shared().deviceId, "");

  const SceneSession windowSession{"w", SceneSessionRole::windowApplication};
  scene->willConnect(std::make_shared<WindowScene>(windowSession, window), windowSession, {});
  auto landing = std::dynamic_pointer_cast<LandingViewController>(window->rootViewController());
  ASSERT_TRUE(landing);
  EXPECT_TRUE(landing->loadingCompletion);
  EXPECT_FALSE(Utility::shared().deviceId.empty());
  // The new id is also written to the key store under deviceIdKey.
  EXPECT_EQ(world.keyStore->read(Utility::shared().deviceIdKey), Utility::shared().deviceId);
}

TEST_F(SceneDelegateTest, SuccessStartsTheFirstInterstitialThenInstallsTheTabBar) {
  const SceneSession session{"w", SceneSessionRole::windowApplication};
  scene->willConnect(std::make_shared<WindowScene>(session, window), session, {});
  std::weak_ptr<ui::ViewController> landing = window->rootViewController();
  // The shared ads manager keeps its interstitial across tests, so it is cleared here and again at
  // the end.
  GoogleAdsManager::shared().interstitial = nullptr;
  platform::DebugLogCapture log;

  // Running the landing's completion installs the tab bar and releases the landing screen, which
  // the weak pointer's expiry shows.
  std::dynamic_pointer_cast<LandingViewController>(landing.lock())->loadingCompletion();
  ASSERT_TRUE(std::dynamic_pointer_cast<TabBarViewController>(window->rootViewController()));
  EXPECT_TRUE(landing.expired());
  // Both ads take the same time to load: the interstitial's answer comes first because its
  // request went out before the tab bar's Home screen asked for its banner.
  advance(1);
  std::vector<std::string> lines = log.lines();
  std::erase(lines, "\"sign In Anonymously\"");  // the launch screen's own start-up
  EXPECT_EQ(lines, (std::vector<std::string>{"\"Next ad ready to show\"", "\"adViewDidReceiveAd\""}));
  GoogleAdsManager::shared().interstitial = nullptr;
}

// The whole launch: the launch screen first, the system's questions over it, then after the
// video the tab bar, with an open question brought back on top of it.
TEST_F(SceneDelegateTest, TheLaunchShowsTheQuestionsAndEndsOnTheTabBar) {
  auto launch = launchApplication(window, system());
  ASSERT_TRUE(launch);
  EXPECT_EQ(ui::Application::shared().keyWindow(), window);
  EXPECT_EQ(ui::Application::shared().state(), ui::Application::State::Active);
  auto landing = std::dynamic_pointer_cast<LandingViewController>(window->rootViewController());
  ASSERT_TRUE(landing);
  ASSERT_TRUE(alertOnTop(*window));
  EXPECT_EQ(alertOnTop(*window)->alertTitle(), "“Wrenfold” Would Like to Send You Notifications");
  EXPECT_EQ(prompts->pendingCount(), 2u);  // then tracking
  // Answering the notification question brings the tracking question forward while the landing
  // screen is still shown.
  alertOnTop(*window)->userSelectedAction(1);
  ASSERT_TRUE(alertOnTop(*window));
  EXPECT_EQ(alertOnTop(*window)->alertTitle(),
            "Allow “Wrenfold” to track your activity across other companies’ apps and websites?");

  // Once the player's current item reports a duration, advance(3.1) lets the landing screen finish
  // and the tab bar take over.
  ASSERT_TRUE(testsupport::runMainUntil([&] { return landing->player()->currentItem()->duration().has_value(); }));
  advance(3.1);
  ASSERT_TRUE(testsupport::runMainUntil(
      [&] { return std::dynamic_pointer_cast<TabBarViewController>(window->rootViewController()) != nullptr; }));
  ASSERT_TRUE(alertOnTop(*window));
  // The open tracking alert is brought back above the tab bar, giving two screens on the window's
  // stack.
  EXPECT_EQ(window->screenStack().size(), 2u);
  // Button 0 answers tracking with denied, while button 1 earlier granted notifications.
  alertOnTop(*window)->userSelectedAction(0);
  testsupport::drainMain();
  EXPECT_EQ(tracking->status(), Status::denied);
  EXPECT_TRUE(notifications->isAuthorized());
  EXPECT_EQ(events, (std::vector<std::string>{"configure", "start ads"}));
  // Cleared so the interstitial made by this launch does not carry into other tests.
  GoogleAdsManager::shared().interstitial = nullptr;
}

}  // namespace
}  // namespace wrenfold
