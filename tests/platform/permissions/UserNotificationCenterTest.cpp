/*
 * Tests UserNotificationCenter. Permission comes from a prompt alert or a preset answer, and the
 * first answer stands. deliver shows a banner on the root view according to permission, whether
 * the application is active, and, in the foreground only, the presentation flags the delegate
 * returns. A tap on the banner reports a response to the delegate and activates the application.
 * Untouched banners expire, and a newer one replaces an older one. deliverPush builds a
 * notification whose identifier and payload come from the push.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/services/permissions/UserNotificationCenter.h"
#include "platform/ui/ViewSnapshot.h"
#include "tests/platform/permissions/PromptTestSupport.h"

namespace platform::services {
namespace {

// Records each title and calls completion at once with the presentation flags held in
// presentation.
struct RecordingDelegate : UserNotificationCenterDelegate {
  unsigned presentation = presentation::kAlert | presentation::kSound;
  std::vector<std::string> presented, responses;
  void willPresentNotification(UserNotificationCenter&, const UserNotification& notification,
                               std::function<void(unsigned)> completion) override {
    presented.push_back(notification.title);
    completion(presentation);
  }
  void didReceiveNotificationResponse(UserNotificationCenter&, const UserNotificationResponse& response,
                                      std::function<void()> completion) override {
    responses.push_back(response.notification.title + "/" + response.actionIdentifier);
    completion();
  }
};

// SetUp gives the fixture's center the delegate. Tests that replace center must set the delegate
// again.
struct UserNotificationCenterTest : permissionstest::PromptTest {
  void SetUp() override {
    PromptTest::SetUp();
    center->setDelegate(delegate);
  }
  // Uses a preset answer and drains, so permission is settled before anything is delivered.
  void grant(bool granted) {
    center->setPresetAnswer(granted ? UserNotificationCenter::PresetAnswer::granted
                                    : UserNotificationCenter::PresetAnswer::denied);
    center->requestAuthorization(authorization::kAlert, [](bool, std::optional<ServiceError>) {});
    testsupport::drainMain();
  }
  std::shared_ptr<UserNotificationCenter> center = std::make_shared<UserNotificationCenter>(prompts);
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(UserNotificationCenterTest, PermissionComesFromTheUserOrTheSettingAndStands) {
  using Preset = UserNotificationCenter::PresetAnswer;
  struct Case {
    const char* name;
    std::optional<Preset> preset;
    std::optional<size_t> button;
    bool granted;
    bool error;
  };
  // Button 1 allows and button 0 is "Don’t Allow". A preset error denies and also passes an error.
  const Case cases[] = {
      {"user allows", std::nullopt, 1, true, false},        {"user refuses", std::nullopt, 0, false, false},
      {"preset granted", Preset::granted, std::nullopt, true, false},
      {"preset denied", Preset::denied, std::nullopt, false, false},
      {"preset error", Preset::error, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh center for each case, so the previous case's answer does not stand.
    center = std::make_shared<UserNotificationCenter>(prompts);
    center->setPresetAnswer(c.preset);
    std::vector<std::pair<bool, bool>> answers;  // granted, with an error
    auto record = [&](bool granted, std::optional<ServiceError> error) { answers.emplace_back(granted, error.has_value()); };
    center->requestAuthorization(authorization::kAlert | authorization::kSound, record);
    if (c.button) {
      auto alert = alertOnTop();
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->alertTitle(), "“This app” Would Like to Send You Notifications");
      ASSERT_EQ(alert->actions().size(), 2u);
      EXPECT_EQ(alert->actions()[0].title, "Don’t Allow");
      alert->userSelectedAction(*c.button);
    }
    EXPECT_FALSE(alertOnTop());
    center->requestAuthorization(authorization::kAlert, record);  // answered without asking again
    EXPECT_FALSE(alertOnTop());
    testsupport::drainMain();
    const std::pair<bool, bool> expected{c.granted, c.error};
    // After the drain both requests hold the same answer, whether or not the first needed the
    // alert.
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{expected, expected}));
    EXPECT_EQ(center->isAuthorized(), c.granted);
  }
}

// Whether a notification shows as a banner, and with sound, by permission, the application's
// state and what the delegate asks for in the foreground.
TEST_F(UserNotificationCenterTest, ABannerShowsOnlyWithPermissionAndAsTheDelegateAsks) {
  struct Case {
    const char* name;
    bool granted;
    bool active;
    unsigned presentation;
    bool delegateAsked;
    bool banner;
    bool sound;
  };
  const unsigned soundAndAlert = presentation::kSound | presentation::kAlert;
  // In the foreground the delegate is asked even without permission, but a banner needs permission
  // and the alert or banner flag; sound alone shows nothing. In the background the delegate is not
  // asked, and a permitted notification shows with sound.
  const Case cases[] = {
      {"foreground, sound and alert", true, true, soundAndAlert, true, true, true},
      {"foreground, banner without sound", true, true, presentation::kBanner, true, true, false},
      {"foreground, sound only", true, true, presentation::kSound, true, false, false},
      {"foreground, nothing", true, true, 0, true, false, false},
      {"foreground without permission", false, true, soundAndAlert, true, false, false},
      {"background", true, false, 0, false, true, true},
      {"background without permission", false, false, soundAndAlert, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    center = std::make_shared<UserNotificationCenter>(prompts);
    center->setDelegate(delegate);
    // The delegate is shared by all cases, so its record is cleared each time.
    delegate->presented.clear();
    delegate->presentation = c.presentation;
    grant(c.granted);
    if (c.active) {
      ui::Application::shared().becomeActive();
    } else {
      ui::Application::shared().resignActive();
    }
    center->deliver({"n1", "Title", "Body", {}});
    EXPECT_EQ(delegate->presented.size(), c.delegateAsked ? 1u : 0u);
    auto banner = center->banner();
    ASSERT_EQ(banner != nullptr, c.banner);
    if (!banner) continue;
    EXPECT_EQ(banner->superview(), root->view().get());
    EXPECT_EQ(banner->withSound(), c.sound);
    // The banner holds three labels: the app name, the title and the body.
    EXPECT_EQ(ui::compactDescription(*banner),
              "notificationBanner#notificationBanner[\"Title\"]{label#notificationApp[\"This app\"] "
              "label#notificationTitle[\"Title\"] label#notificationBody[\"Body\"]}");
    // Removed so the next case starts with an empty root view.
    banner->removeFromSuperview();
  }
  // Restores the active state that the fixture's SetUp set.
  ui::Application::shared().becomeActive();
}

TEST_F(UserNotificationCenterTest, ATapOnTheBannerRespondsAndOpensTheApplication) {
  grant(true);
  // Inactive, so the banner shows without asking the delegate.
  ui::Application::shared().resignActive();
  center->deliver({"n1", "Title", "Body", {}});
  auto banner = center->banner();
  ASSERT_TRUE(banner);
  ASSERT_TRUE(ui::deliverTap(*banner));
  // A tap reports the default action, activates the application, removes the banner and leaves the
  // root on top.
  EXPECT_EQ(delegate->responses, (std::vector<std::string>{"Title/" + std::string(UserNotificationResponse::kDefaultAction)}));
  EXPECT_EQ(ui::Application::shared().state(), ui::Application::State::Active);
  EXPECT_FALSE(banner->superview());
  EXPECT_EQ(window->topmostViewController(), root);

  // Untouched, a banner goes away by itself; a newer one takes the place of an older one.
  center->deliver({"n2", "Second", "", {}});
  auto second = center->banner();
  center->deliver({"n3", "Third", "", {}});
  // Delivering n3 takes n2's banner off the screen.
  EXPECT_FALSE(second->superview());
  // The timer counts from n3's delivery. Still shown at kBannerSeconds - 0.5, it is gone one
  // second later, at kBannerSeconds + 0.5.
  advance(UserNotificationCenter::kBannerSeconds - 0.5);
  ASSERT_TRUE(center->banner());
  advance(1);
  EXPECT_FALSE(center->banner());
  // Expiry sends no response to the delegate.
  EXPECT_EQ(delegate->responses.size(), 1u);
}

TEST_F(UserNotificationCenterTest, APushBecomesANotificationWithItsPayload) {
  grant(true);
  std::vector<UserNotification> seen;
  // Copies each notification before the usual recording.
  struct Keeper : RecordingDelegate {
    std::vector<UserNotification>* seen;
    void willPresentNotification(UserNotificationCenter& c, const UserNotification& n,
                                 std::function<void(unsigned)> completion) override {
      seen->push_back(n);
      RecordingDelegate::willPresentNotification(c, n, std::move(completion));
    }
  };
  auto keeper = std::make_shared<Keeper>();
  keeper->seen = &seen;
  center->setDelegate(keeper);
  center->deliverPush({"Hello", "World", {{"gcm.message_id", json::Value::string("1700000000123")}}});
  center->deliverPush({"Bare", "", {}});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].identifier, "1700000000123");
  // The message id is kept in userInfo, next to an aps entry holding the alert title, the body and
  // the default sound.
  EXPECT_EQ(json::serialize(json::Value::object(seen[0].userInfo)),
            R"({"gcm.message_id":"1700000000123","aps":{"alert":{"title":"Hello","body":"World"},"sound":"default"}})");
  // Without a message id the identifier is generated; only its length, 36, is checked.
  EXPECT_EQ(seen[1].identifier.size(), 36u);
  EXPECT_EQ(seen[1].userInfo.find("gcm.message_id"), nullptr);
  EXPECT_TRUE(center->banner());
}

}  // namespace
}  // namespace platform::services
