#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/DebugLog.h"
#include "platform/services/media/MediaPlayer.h"
#include "platform/services/media/PlayerLayer.h"
#include "tests/support/MainLoop.h"

namespace platform::services {
namespace {

const char* const kLaunchVideo = WRENFOLD_SOURCE_DIR "/resources/launch-video.mp4";
constexpr double kLaunchVideoSeconds = 3.0;

struct MediaPlayerTest : testsupport::MainQueueTest {
  void TearDown() override {
    MediaPlayer::setTiming(MediaPlayer::Timing::realTime);
    MainQueueTest::TearDown();
  }
  // A player of `file` whose end notifications are counted in `ends`.
  std::shared_ptr<MediaPlayer> makePlayer(const std::string& file, int& ends) {
    auto player = MediaPlayer::make(file);
    observations.push_back(player->currentItem()->observeDidPlayToEnd([&ends] { ++ends; }));
    return player;
  }
  void waitForDuration(const MediaPlayer& player) {
    ASSERT_TRUE(testsupport::runMainUntil([&] { return player.currentItem()->duration().has_value(); }));
  }
  std::vector<std::shared_ptr<ui::NotificationCenter::Token>> observations;
};

// Each schedule plays the launch video, pausing at the given moments (seconds since play on
// the main queue's clock) for the given lengths; the end comes after the file's duration plus
// the time spent paused, whether the duration was read before or after playback started.
TEST_F(MediaPlayerTest, PlaysForTheFilesDurationOnTheMainClockLessThePauses) {
  struct Pause {
    double at, length;
  };
  struct Case {
    const char* name;
    bool playBeforeDurationIsKnown;
    std::vector<Pause> pauses;
  };
  const Case cases[] = {
      {"straight through", false, {}},
      {"started before the file was read", true, {}},
      {"one pause", false, {{1.0, 5.0}}},
      {"two pauses, one right at the start", true, {{0.0, 2.0}, {2.5, 10.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ends = 0, otherEnds = 0;
    auto player = makePlayer(kLaunchVideo, ends);
    auto bystander = makePlayer(kLaunchVideo, otherEnds);
    if (!c.playBeforeDurationIsKnown) waitForDuration(*player);
    const double start = clock_->now();
    player->play();
    if (c.playBeforeDurationIsKnown) waitForDuration(*player);
    EXPECT_DOUBLE_EQ(*player->currentItem()->duration(), kLaunchVideoSeconds);

    double pausedFor = 0;
    for (const Pause& pause : c.pauses) {
      advance(start + pause.at + pausedFor - clock_->now());
      player->pause();
      EXPECT_FALSE(player->isPlaying());
      EXPECT_NEAR(player->currentTime(), pause.at, 1e-6);
      advance(pause.length);
      EXPECT_EQ(ends, 0);
      EXPECT_NEAR(player->currentTime(), pause.at, 1e-6);
      player->play();
      pausedFor += pause.length;
    }
    const double end = start + kLaunchVideoSeconds + pausedFor;
    advance(end - 0.01 - clock_->now());
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(player->isPlaying());
    advance(0.02);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->hasPlayedToEnd());
    EXPECT_DOUBLE_EQ(player->currentTime(), kLaunchVideoSeconds);

    // Played to its end it stays there: no second end, nothing for the other item.
    player->play();
    advance(10);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(otherEnds, 0);
  }
}

TEST_F(MediaPlayerTest, UnreadableFilesPlayAsEmptyAndSayWhy) {
  for (const char* file : {"/nonexistent/clip.mp4", WRENFOLD_SOURCE_DIR "/resources/admin.json"}) {
    SCOPED_TRACE(file);
    DebugLogCapture log;
    int ends = 0;
    auto player = makePlayer(file, ends);
    player->play();
    ASSERT_TRUE(testsupport::runMainUntil([&] { return ends == 1; }));
    EXPECT_FALSE(player->currentItem()->duration());
    EXPECT_EQ(player->currentTime(), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(file), std::string::npos);
  }
}

TEST_F(MediaPlayerTest, InstantTimingEndsOnTheNextTurnWithoutTimePassing) {
  MediaPlayer::setTiming(MediaPlayer::Timing::instant);
  int ends = 0;
  auto player = makePlayer(kLaunchVideo, ends);
  player->play();
  EXPECT_EQ(ends, 0);
  testsupport::drainMain();
  EXPECT_EQ(ends, 1);
  waitForDuration(*player);  // a late duration changes nothing
  EXPECT_EQ(ends, 1);
}

// The position is time that passed while playing: setting the wall clock back an hour or
// forward a day moves neither the position nor the end.
TEST_F(MediaPlayerTest, SettingTheWallClockMovesNeitherPositionNorEnd) {
  for (const double jump : {-3600.0, 86400.0}) {
    SCOPED_TRACE(::testing::Message() << "wall clock moved by " << jump);
    int ends = 0;
    auto player = makePlayer(kLaunchVideo, ends);
    waitForDuration(*player);
    player->play();
    advance(1);
    clock_->set(clock_->now() + jump);
    EXPECT_NEAR(player->currentTime(), 1, 1e-6);
    advance(kLaunchVideoSeconds - 1 - 0.01);
    EXPECT_EQ(ends, 0);
    EXPECT_NEAR(player->currentTime(), kLaunchVideoSeconds - 0.01, 1e-6);
    advance(0.01);
    EXPECT_EQ(ends, 1);
  }
}

TEST_F(MediaPlayerTest, ADroppedPlayerPostsNothingMore) {
  int ends = 0;
  auto player = makePlayer(kLaunchVideo, ends);
  waitForDuration(*player);
  player->play();
  player.reset();
  advance(kLaunchVideoSeconds + 1);
  EXPECT_EQ(ends, 0);
}

TEST_F(MediaPlayerTest, TheLayerDescribesWhatTheShellDraws) {
  int ends = 0;
  auto player = makePlayer(kLaunchVideo, ends);
  PlayerLayer layer(player);
  layer.setVideoGravity(PlayerLayer::VideoGravity::resizeAspectFill);
  auto describe = [&] {
    json::Object out;
    layer.describe(out);
    return out;
  };
  json::Object before = describe();
  EXPECT_EQ(*before.find("kind")->asString(), "playerLayer");
  EXPECT_EQ(*before.find("videoFile")->asString(), kLaunchVideo);
  EXPECT_EQ(*before.find("videoGravity")->asString(), "resizeAspectFill");
  EXPECT_TRUE(before.find("duration")->isNull());
  EXPECT_FALSE(*before.find("playing")->asBool());

  waitForDuration(*player);
  player->play();
  advance(1.5);
  // While playing the description holds still, so nothing has to redraw it every moment.
  json::Object playing = describe();
  EXPECT_TRUE(*playing.find("playing")->asBool());
  EXPECT_EQ(*playing.find("position")->exactDouble(), 0);
  EXPECT_EQ(*playing.find("duration")->exactDouble(), kLaunchVideoSeconds);
  player->pause();
  json::Object paused = describe();
  EXPECT_FALSE(*paused.find("playing")->asBool());
  EXPECT_NEAR(*paused.find("position")->exactDouble(), 1.5, 1e-6);
}

}  // namespace
}  // namespace platform::services
