#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/NotificationCenter.h"

namespace platform::services {

class MediaPlayer;

// One media file as a player holds it: the file, and its duration once the player has read
// it. Main thread only.
class MediaPlayerItem {
 public:
  // Posted on NotificationCenter::shared() when playback of an item reaches its end.
  // userInfo: {"item": the item's itemId()}.
  static constexpr const char* kDidPlayToEndTimeNotification = "MediaPlayerItemDidPlayToEndTime";

  explicit MediaPlayerItem(std::filesystem::path file);
  MediaPlayerItem(const MediaPlayerItem&) = delete;
  MediaPlayerItem& operator=(const MediaPlayerItem&) = delete;

  const std::filesystem::path& file() const { return file_; }
  // Process-unique; names the item in its notifications.
  uint64_t itemId() const { return id_; }
  // Seconds; none until the player has read the file (or when it could not).
  std::optional<double> duration() const { return duration_; }

  // Calls `handler` on each end-of-playback notification of this item (not of others) for as
  // long as the returned token is held.
  [[nodiscard]] std::shared_ptr<ui::NotificationCenter::Token> observeDidPlayToEnd(std::function<void()> handler) const;

 private:
  friend class MediaPlayer;

  std::filesystem::path file_;
  uint64_t id_;
  std::optional<double> duration_;
};

}  // namespace platform::services
