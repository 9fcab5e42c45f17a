#include "platform/services/media/MediaPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/runtime/BackgroundQueue.h"
#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/PostTaskAndReply.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/services/media/VideoFile.h"

namespace platform::services {
namespace {

std::optional<MediaPlayer::Timing>& timingOverride() {
  static std::optional<MediaPlayer::Timing> timing;
  return timing;
}

}  // namespace

MediaPlayer::Timing MediaPlayer::timing() {
  static const Timing fromEnvironment = [] {
    const char* value = std::getenv("WRENFOLD_MEDIA_PLAYBACK");
    return value && std::string_view(value) == "instant" ? Timing::instant : Timing::realTime;
  }();
  return timingOverride().value_or(fromEnvironment);
}

void MediaPlayer::setTiming(Timing timing) { timingOverride() = timing; }

std::shared_ptr<MediaPlayer> MediaPlayer::make(std::filesystem::path file) {
  PLATFORM_CHECK_MAIN_THREAD();
  std::shared_ptr<MediaPlayer> player(new MediaPlayer(std::move(file)));
  player->loadDuration();
  return player;
}

MediaPlayer::MediaPlayer(std::filesystem::path file) : item_(std::make_shared<MediaPlayerItem>(std::move(file))) {}

void MediaPlayer::loadDuration() {
  postTaskAndReply(
      BackgroundQueue::shared(), [file = item_->file()] { return VideoFile::duration(file); },
      bindWeak(&MediaPlayer::durationLoaded, this));
}

void MediaPlayer::durationLoaded(std::optional<double> seconds) {
  durationKnown_ = true;
  if (seconds && std::isfinite(*seconds) && *seconds >= 0) {
    item_->duration_ = *seconds;
  } else {
    DebugLog::write("MediaPlayer: no duration could be read from", item_->file().string(), "so it plays as empty");
  }
  scheduleEnd();
}

double MediaPlayer::currentTime() const {
  double time = position_;
  if (playing_) time += std::max(0.0, (MainQueue::shared().monotonicNow() - startedAt_).count());
  if (item_->duration_) time = std::min(time, *item_->duration_);
  return time;
}

void MediaPlayer::play() {
  PLATFORM_CHECK_MAIN_THREAD();
  if (playing_ || ended_) return;
  playing_ = true;
  startedAt_ = MainQueue::shared().monotonicNow();
  ++schedule_;
  scheduleEnd();
}

void MediaPlayer::pause() {
  PLATFORM_CHECK_MAIN_THREAD();
  if (!playing_) return;
  position_ = currentTime();
  playing_ = false;
  ++schedule_;
}

void MediaPlayer::scheduleEnd() {
  if (!playing_) return;
  auto end = bindWeak(&MediaPlayer::reachEnd, this, schedule_);
  if (timing() == Timing::instant) {
    MainQueue::shared().post(std::move(end));
    return;
  }
  if (!durationKnown_) return;  // durationLoaded schedules it
  const double remaining = item_->duration_.value_or(0) - currentTime();
  MainQueue::shared().postAfter(remaining, std::move(end));
}

void MediaPlayer::reachEnd(uint64_t schedule) {
  if (schedule != schedule_ || !playing_) return;
  position_ = item_->duration_.value_or(currentTime());
  playing_ = false;
  ended_ = true;
  ++schedule_;
  ui::NotificationCenter::shared().post(MediaPlayerItem::kDidPlayToEndTimeNotification,
                                        json::Value::object({{"item", json::Value::integer(static_cast<int64_t>(item_->itemId()))}}));
}

}  // namespace platform::services
