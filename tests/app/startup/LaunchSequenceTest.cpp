#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/App/LandingViewController.h"
#include "app/App/ScreenFactory.h"
#include "app/Network/StickerManager.h"
#include "app/Network/Utility.h"
#include "platform/runtime/DebugLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/startup/StartupWorld.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;
using Error = LandingViewController::LocalError;

constexpr double kVideoSeconds = 3.0;
const std::string kMaintenance =
    "We\u2019re sorry for the inconvenience,\nthe App is on maintenance for the next 30min, please try again later.\n"
    "(code: ";

enum class Shown { playing, waiting, failed };

struct LaunchSequenceTest : startuptest::StartupTest {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<LandingViewController> landing;
  int completions = 0;

  void SetUp() override {
    StartupTest::SetUp();
    ui::Application::shared().becomeActive();
  }
  // Shows a new launch screen (its video starts, and the first attempt) and waits until the
  // video's duration is known, so the clock alone decides when it ends.
  void launch() {
    landing = instantiateScreen<LandingViewController>(kMainLayout);
    landing->loadingCompletion = [this] { ++completions; };
    window->setRootViewController(landing);
    ASSERT_TRUE(testsupport::runMainUntil([&] { return landing->player()->currentItem()->duration().has_value(); }));
  }
  Shown shown() {
    if (landing->playerLayer()->superview()) {
      EXPECT_TRUE(landing->containerView->isHidden());
      return Shown::playing;
    }
    EXPECT_FALSE(landing->containerView->isHidden());
    const bool failed = !landing->errorLabel->isHidden();
    EXPECT_EQ(!landing->retryButton->isHidden(), failed);
    EXPECT_EQ(!landing->loadingIndicator->isHidden() && landing->loadingIndicator->isAnimating(), !failed);
    return failed ? Shown::failed : Shown::waiting;
  }
  // Moves the clock past the end of the video.
  void endVideo() { advance(kVideoSeconds + 0.01); }
  // Runs the main queue until the attempt under way has ended (the loads' join runs on
  // another thread), or fails the test.
  void awaitAttemptEnd() {
    EXPECT_TRUE(testsupport::runMainUntil([&] { return completions > 0 || !landing->retryButton->isHidden(); }));
  }
};

// The launch over what the loads meet and when they end, against what the screen shows once
// the video is over, the maintenance message, the completion calls and the configuration kept.
TEST_F(LaunchSequenceTest, TheLaunchEndsByWhatTheLoadsMetAndWaitsForTheVideo) {
  enum class Timing { loadsBeforeVideoEnds, loadsAfterVideoEnds, tapDuringLoads };
  struct Case {
    const char* name;
    Timing timing;
    bool signInFails;
    const char* remote;    // none: missing
    const char* packaged;
    const char* stickers;  // none: missing, so the catalogue load fails
    std::optional<std::string> code;  // none: success
    std::optional<bool> interstitials;  // the configuration kept, if any
  };
  using startuptest::kPackagedConfig;
  using startuptest::kRemoteConfig;
  using startuptest::kStickers;
  const char* undecodable = R"({"interstitialAdStatus": "true"})";
  const char* broken = "{not json";
  const Case cases[] = {
      {"loads end during the video", Timing::loadsBeforeVideoEnds, false, kRemoteConfig, kPackagedConfig, kStickers,
       std::nullopt, false},
      {"loads end after the video", Timing::loadsAfterVideoEnds, false, kRemoteConfig, kPackagedConfig, kStickers,
       std::nullopt, false},
      {"tap while the loads run", Timing::tapDuringLoads, false, kRemoteConfig, kPackagedConfig, kStickers,
       std::nullopt, false},
      {"sign-in fails", Timing::loadsBeforeVideoEnds, true, kRemoteConfig, kPackagedConfig, kStickers, "4",
       std::nullopt},
      {"sign-in fails, tap", Timing::tapDuringLoads, true, kRemoteConfig, kPackagedConfig, kStickers, "4",
       std::nullopt},
      {"remote configuration missing, packaged copy used", Timing::loadsBeforeVideoEnds, false, nullptr,
       kPackagedConfig, kStickers, std::nullopt, true},
      {"remote configuration undecodable, packaged copy used", Timing::loadsAfterVideoEnds, false, undecodable,
       kPackagedConfig, kStickers, std::nullopt, true},
      {"remote configuration missing, packaged copy broken", Timing::loadsBeforeVideoEnds, false, nullptr, broken,
       kStickers, "6", std::nullopt},
      {"remote configuration undecodable, packaged copy undecodable", Timing::tapDuringLoads, false, undecodable,
       undecodable, kStickers, "6", std::nullopt},
      {"sticker catalogue fails", Timing::loadsBeforeVideoEnds, false, kRemoteConfig, kPackagedConfig, nullptr,
       std::nullopt, false},
      {"sticker catalogue and configuration fail", Timing::loadsAfterVideoEnds, false, nullptr, broken, nullptr, "6",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    completions = 0;
    Utility::shared().adminConfig.reset();
    world.auth->setFailing(c.signInFails);
    world.setRemoteConfig(c.remote);
    world.setPackagedConfig(c.packaged);
    world.setStickers(c.stickers);
    const bool holdLoads = c.timing != Timing::loadsBeforeVideoEnds && !c.signInFails;
    if (holdLoads) world.faulty->holdReadsAt({"stickers"});
    platform::DebugLogCapture log;
    const int signInsBefore = world.auth->signInCount();

    launch();
    EXPECT_EQ(shown(), Shown::playing);
    if (c.timing == Timing::loadsBeforeVideoEnds) {
      // The loads answer on the main queue; let them all come in while the video plays.
      ASSERT_TRUE(testsupport::runMainUntil([&] {
        return c.signInFails || (Utility::shared().adminConfig.has_value() || !c.interstitials.has_value());
      }));
      advance(kVideoSeconds - 0.5);
      EXPECT_EQ(shown(), Shown::playing);
      EXPECT_EQ(completions, 0);
      endVideo();
      awaitAttemptEnd();
    } else if (c.timing == Timing::tapDuringLoads) {
      advance(1);
      ASSERT_TRUE(ui::deliverTap(*landing->playerLayer()));
      if (holdLoads) {
        EXPECT_EQ(shown(), Shown::waiting);
        world.faulty->releaseHeldReads();
      }
      awaitAttemptEnd();
      endVideo();  // the end of the video after a tap changes nothing
    } else {
      endVideo();
      EXPECT_EQ(shown(), Shown::waiting);
      EXPECT_EQ(completions, 0);
      world.faulty->releaseHeldReads();
      awaitAttemptEnd();
    }

    EXPECT_EQ(world.auth->signInCount(), signInsBefore + 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"\"sign In Anonymously\""}));
    if (c.code) {
      EXPECT_EQ(shown(), Shown::failed);
      EXPECT_EQ(landing->errorLabel->text(), kMaintenance + *c.code + ")");
      EXPECT_EQ(completions, 0);
    } else {
      EXPECT_EQ(completions, 1);
    }
    if (c.interstitials) {
      ASSERT_TRUE(Utility::shared().adminConfig);
      EXPECT_EQ(Utility::shared().adminConfig->interstitialAdStatus, c.interstitials);
    } else {
      // A failed sign-in downloads nothing.
      EXPECT_FALSE(Utility::shared().adminConfig);
    }
    testsupport::drainMain();
    EXPECT_EQ(completions, c.code ? 0 : 1);
  }
}

TEST_F(LaunchSequenceTest, RetryLoadsAgainWithoutTheVideoAndReplacesTheErrors) {
  const int signInsBefore = world.auth->signInCount();
  world.auth->setFailing(true);
  launch();
  endVideo();
  awaitAttemptEnd();
  EXPECT_EQ(landing->errors, (std::vector<Error>{Error::firebaseLogin}));

  // Sign-in works now, but neither configuration decodes.
  world.auth->setFailing(false);
  world.setRemoteConfig(nullptr);
  world.setPackagedConfig("[]");
  ASSERT_TRUE(ui::deliverTap(*landing->retryButton));
  EXPECT_EQ(shown(), Shown::waiting);
  awaitAttemptEnd();
  EXPECT_EQ(shown(), Shown::failed);
  EXPECT_EQ(landing->errors, (std::vector<Error>{Error::adminConfig}));
  EXPECT_EQ(landing->errorLabel->text(), kMaintenance + "6)");

  // With the configuration back, a retry completes as soon as its loads have.
  world.setRemoteConfig(startuptest::kRemoteConfig);
  ASSERT_TRUE(ui::deliverTap(*landing->retryButton));
  awaitAttemptEnd();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(landing->errors.empty());
  EXPECT_EQ(world.auth->signInCount(), signInsBefore + 3);
  EXPECT_FALSE(landing->playerLayer()->superview());
  EXPECT_TRUE(landing->player()->hasPlayedToEnd());
}

TEST_F(LaunchSequenceTest, LeavingTheForegroundPausesTheVideoOnlyWhileItIsShown) {
  auto& application = ui::Application::shared();
  launch();
  advance(1);
  application.resignActive();
  EXPECT_FALSE(landing->player()->isPlaying());
  advance(10);
  EXPECT_EQ(shown(), Shown::playing);
  application.becomeActive();
  EXPECT_TRUE(landing->player()->isPlaying());
  advance(kVideoSeconds - 1 - 0.1);
  EXPECT_EQ(shown(), Shown::playing);
  advance(0.2);
  EXPECT_NE(shown(), Shown::playing);
  awaitAttemptEnd();
  EXPECT_EQ(completions, 1);

  // Skipped by a tap, the video goes on unseen; the application's state no longer reaches it.
  completions = 0;
  launch();
  ASSERT_TRUE(ui::deliverTap(*landing->view()));
  EXPECT_TRUE(landing->player()->isPlaying());
  application.resignActive();
  EXPECT_TRUE(landing->player()->isPlaying());
  application.becomeActive();
  EXPECT_FALSE(landing->tapGesture()->isEnabled());
  EXPECT_TRUE(landing->view()->gestureRecognizers().empty());
  awaitAttemptEnd();
  EXPECT_EQ(completions, 1);
}

TEST_F(LaunchSequenceTest, TheMaintenanceMessageListsTheCodesInOrder) {
  EXPECT_EQ(LandingViewController::maintenanceMessage({Error::firebaseLogin}), kMaintenance + "4)");
  EXPECT_EQ(LandingViewController::maintenanceMessage({Error::adminConfig, Error::firebaseLogin}), kMaintenance + "64)");
}

}  // namespace
}  // namespace wrenfold
