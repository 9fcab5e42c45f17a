#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/runtime/Clock.h"
#include "platform/services/media/MediaPlayerItem.h"

namespace platform::services {

// Plays one media file in time with the main queue's clock, as a phone's media player would
// with the picture going to a PlayerLayer. Nothing is decoded here: the player reads the
// file's real duration (on the background queue, when it is made) and, while playing, lets
// that much time pass on MainQueue::shared().clock()'s monotonic time before it stops at the end and posts
// MediaPlayerItem::kDidPlayToEndTimeNotification for its item. A file whose duration cannot
// be read plays as if it were empty: it ends as soon as it is played, with a debug line.
//
// Made with make(); callbacks hold the player weakly, so dropping the last reference stops
// everything it had scheduled. Main thread only.
class MediaPlayer : public std::enable_shared_from_this<MediaPlayer> {
 public:
  // How long playback takes: the file's real duration, or no time at all (the end comes on
  // the next turn of the main queue). The default comes from $WRENFOLD_MEDIA_PLAYBACK
  // ("instant"; anything else or unset: real time), read once.
  enum class Timing { realTime, instant };
  static Timing timing();
  static void setTiming(Timing timing);

  static std::shared_ptr<MediaPlayer> make(std::filesystem::path file);
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  const std::shared_ptr<MediaPlayerItem>& currentItem() const { return item_; }

  // Starts or resumes playback from the current position; nothing when already playing or
  // when the item has played to its end.
  void play();
  // Stops at the current position; nothing when not playing.
  void pause();
  bool isPlaying() const { return playing_; }
  bool hasPlayedToEnd() const { return ended_; }

  // Seconds into the item now.
  double currentTime() const;
  // Seconds into the item when playback last started or stopped: constant while playing, so
  // a view that draws the video can follow the player without being told every moment.
  double positionAtLastChange() const { return position_; }

 private:
  explicit MediaPlayer(std::filesystem::path file);
  void loadDuration();
  void durationLoaded(std::optional<double> seconds);
  void scheduleEnd();
  void reachEnd(uint64_t schedule);

  std::shared_ptr<MediaPlayerItem> item_;
  bool durationKnown_ = false;
  bool playing_ = false;
  bool ended_ = false;
  double position_ = 0;
  MonotonicTime startedAt_;
  // Bumped on every play and pause, so a scheduled end from an earlier stretch does nothing.
  uint64_t schedule_ = 0;
};

}  // namespace platform::services
