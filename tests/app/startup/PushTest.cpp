/*
 * Checks how the application delegate handles push messaging: delivery of a registration token,
 * notifications shown in the foreground and the responses to them, and a message sent to the "all"
 * topic that travels through a launched application to a banner the user taps. Each test drives a
 * delegate built from the EntryTest system, with the messaging backend taken from world. Outcomes
 * are judged mostly by the debug log lines captured during each step, after draining the main
 * queue so that queued work has written its lines.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/App/AppDelegate.h"
#include "platform/runtime/DebugLog.h"
#include "platform/services/permissions/RemotePushes.h"
#include "platform/ui/Window.h"
#include "tests/app/startup/EntryTestSupport.h"

namespace wrenfold {
namespace {

namespace services = platform::services;
namespace ui = platform::ui;

struct PushTest : startuptest::EntryTest {
  // Initialised in the fixture's constructor, before SetUp runs; system() only uses members of the
  // base, which are initialised before this one.
  std::shared_ptr<AppDelegate> app = std::make_shared<AppDelegate>(system());
};

// Every token delivery, even of no token, subscribes to "all" again and writes the outcome.
TEST_F(PushTest, ARegistrationTokenSubscribesToTheBroadcastTopic) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    bool messagingFails;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a token", "tok-1", false,
       {"\"🏀Firebase registration token\"", "\"tok-1\"", "\"Subscribed to topic `all`\""}},
      {"no token", std::nullopt, false, {"\"🏀Firebase registration token\"", "\"Subscribed to topic `all`\""}},
      {"messaging down", "tok-2", true,
       {"\"🏀Firebase registration token\"", "\"tok-2\"", "\"Error subscribing to `all` topic messaging is unavailable\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failing switch carries over between cases, so each case sets it explicitly.
    world.messaging->setFailing(c.messagingFails);
    platform::DebugLogCapture log;
    app->didReceiveRegistrationToken(c.token);
    // Runs whatever the token delivery queued on the main queue before the captured lines are
    // compared.
    testsupport::drainMain();
    EXPECT_EQ(log.lines(), c.lines);
  }
  // Checked after the last case, whose subscription failed: the test expects the subscription made
  // by an earlier case to remain.
  EXPECT_TRUE(world.messaging->isSubscribed("all"));
}

// A notification in the foreground is written down (its message id when it has one) and
// shown with sound and alert; acting on it writes the same and opens nothing.
TEST_F(PushTest, ForegroundNotificationsAreLoggedAndShownWithSoundAndAlert) {
  struct Case {
    const char* name;
    services::UserNotification notification;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"with a message id",
       {"1", "T", "B", {{"gcm.message_id", platform::json::Value::string("171")}, {"k", platform::json::Value::integer(2)}}},
       {"\"Message ID: 171\"", "\"{\\\"gcm.message_id\\\":\\\"171\\\",\\\"k\\\":2}\""}},
      {"without one", {"2", "T", "B", {{"k", platform::json::Value::string("v")}}}, {"\"{\\\"k\\\":\\\"v\\\"}\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::DebugLogCapture log;
    std::optional<unsigned> presentation;
    app->willPresentNotification(*notifications, c.notification, [&](unsigned p) { presentation = p; });
    // The completion receives a bit mask; both the sound and the alert bits must be set and no
    // other.
    EXPECT_EQ(presentation, services::presentation::kSound | services::presentation::kAlert);
    bool completed = false;
    app->didReceiveNotificationResponse(*notifications, {c.notification}, [&] { completed = true; });
    EXPECT_TRUE(completed);
    // Presenting the notification and responding to it each write the same lines, so the expected
    // log is the case's lines twice; the message-id case therefore expects four lines.
    std::vector<std::string> twice = c.lines;
    twice.insert(twice.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(log.lines(), twice);
  }
}

// From a push sent to "all" from outside to the banner the user taps, through a launched
// application.
TEST_F(PushTest, AMessageToTheTopicReachesTheScreenAsABanner) {
  // Preset answers let the launch's permission questions resolve without user input, with
  // notifications granted and tracking denied.
  notifications->setPresetAnswer(services::UserNotificationCenter::PresetAnswer::granted);
  tracking->setPresetAnswer(services::TrackingAuthorizationStatus::denied);
  auto window = std::make_shared<ui::Window>();
  platform::DebugLogCapture log;
  auto launch = launchApplication(window, system());
  ASSERT_TRUE(launch);
  testsupport::drainMain();
  EXPECT_TRUE(world.messaging->isSubscribed("all"));
  ASSERT_TRUE(world.messaging->token());
  const auto root = window->rootViewController();

  // As the shell passes on a push sent from outside.
  ui::NotificationCenter::shared().post(
      services::kRemotePushNotification,
      platform::json::Value::object({{"topic", platform::json::Value::string("all")},
                                     {"title", platform::json::Value::string("Hello")},
                                     {"body", platform::json::Value::string("New channels")}}));
  testsupport::drainMain();
  auto banner = notifications->banner();
  ASSERT_TRUE(banner);
  EXPECT_TRUE(banner->withSound());
  EXPECT_EQ(banner->notification().title, "Hello");
  ASSERT_TRUE(ui::deliverTap(*banner));
  // Tapping the banner must open nothing: the root controller is unchanged and only one screen is
  // stacked.
  EXPECT_EQ(window->rootViewController(), root);
  EXPECT_EQ(window->screenStack().size(), 1u);

  // The push arrives as an aps payload with alert title, body and default sound; it is logged once
  // when presented and once when the banner is tapped, hence twice below.
  const std::string userInfo = "\"{\\\"aps\\\":{\\\"alert\\\":{\\\"title\\\":\\\"Hello\\\",\\\"body\\\":\\\"New channels\\\"},"
                               "\\\"sound\\\":\\\"default\\\"}}\"";
  std::vector<std::string> lines = log.lines();
  std::erase(lines, "\"sign In Anonymously\"");  // the launch screen's own start-up
  EXPECT_EQ(lines, (std::vector<std::string>{"\"🏀Firebase registration token\"", "\"" + *world.messaging->token() + "\"",
                                                   "\"Subscribed to topic `all`\"", userInfo, userInfo}));
}

}  // namespace
}  // namespace wrenfold
