/*
 * Tests TrackingAuthorization over the fixture's shared SystemPrompts. With no preset, the first
 * request queues one alert, and every waiting request gets the user's button. A preset, given
 * directly or read from an environment variable, answers without an alert. Answers always arrive
 * through the main queue, and once known the answer is kept for later requests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/runtime/DebugLog.h"
#include "platform/services/permissions/TrackingAuthorization.h"
#include "tests/platform/permissions/PromptTestSupport.h"

namespace platform::services {
namespace {

using Status = TrackingAuthorizationStatus;

struct TrackingAuthorizationTest : permissionstest::PromptTest {
  std::shared_ptr<TrackingAuthorization> tracking = std::make_shared<TrackingAuthorization>(prompts);
};

// Whatever gives the answer (the user on either button, or a preset), every request gets it
// on the main queue, and later requests get the same answer without a question.
TEST_F(TrackingAuthorizationTest, TheAnswerReachesEveryRequestAndStands) {
  struct Case {
    std::optional<Status> preset;
    std::optional<size_t> button;  // the user's answer when nothing is preset
    Status expected;
  };
  // Button 1 is Allow (authorized) and button 0 denies. restricted can only come from a preset,
  // because no button gives it.
  const Case cases[] = {
      {std::nullopt, 1, Status::authorized}, {std::nullopt, 0, Status::denied},
      {Status::authorized, std::nullopt, Status::authorized}, {Status::denied, std::nullopt, Status::denied},
      {Status::restricted, std::nullopt, Status::restricted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(trackingStatusName(c.expected)) + (c.preset ? " preset" : " answered"));
    // A fresh object for each case, so no earlier answer carries over.
    tracking = std::make_shared<TrackingAuthorization>(prompts);
    tracking->setPresetAnswer(c.preset);
    tracking->setUsageDescription("Ads that fit");
    std::vector<Status> answers;
    tracking->requestAuthorization([&](Status s) { answers.push_back(s); });
    tracking->requestAuthorization([&](Status s) { answers.push_back(s); });
    EXPECT_TRUE(answers.empty());  // never inside the call
    if (c.button) {
      auto alert = alertOnTop();
      ASSERT_TRUE(alert);
      EXPECT_EQ(alert->message(), "Ads that fit");
      ASSERT_EQ(alert->actions().size(), 2u);
      EXPECT_EQ(alert->actions()[0].title, "Ask App Not to Track");
      EXPECT_EQ(alert->actions()[1].title, "Allow");
      EXPECT_EQ(prompts->pendingCount(), 1u);  // one question for both requests
      alert->userSelectedAction(*c.button);
    } else {
      EXPECT_FALSE(alertOnTop());
    }
    // Draining delivers both queued callbacks.
    testsupport::drainMain();
    EXPECT_EQ(answers, (std::vector<Status>{c.expected, c.expected}));
    EXPECT_EQ(tracking->status(), c.expected);

    // A request after the answer shows no alert but still answers only after a drain.
    tracking->requestAuthorization([&](Status s) { answers.push_back(s); });
    EXPECT_FALSE(alertOnTop());
    testsupport::drainMain();
    EXPECT_EQ(answers.back(), c.expected);
  }
}

TEST_F(TrackingAuthorizationTest, TheSettingIsReadFromTheEnvironment) {
  struct Case {
    const char* value;
    std::optional<Status> expected;
    bool complains;
  };
  // Unset and "ask" both give no preset, so the user is asked. An unknown value such as "yes" also
  // gives no preset and writes one log line.
  const Case cases[] = {{nullptr, std::nullopt, false},       {"ask", std::nullopt, false},
                        {"authorized", Status::authorized, false}, {"denied", Status::denied, false},
                        {"restricted", Status::restricted, false}, {"yes", std::nullopt, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      ::setenv("WRENFOLD_TRACKING_ANSWER", c.value, 1);
    } else {
      ::unsetenv("WRENFOLD_TRACKING_ANSWER");
    }
    DebugLogCapture log;
    EXPECT_EQ(TrackingAuthorization::presetFromEnvironment(), c.expected);
    EXPECT_EQ(log.lines().size(), c.complains ? 1u : 0u);
  }
  ::unsetenv("WRENFOLD_TRACKING_ANSWER");
}

}  // namespace
}  // namespace platform::services
