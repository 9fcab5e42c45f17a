#pragma once

#include <memory>

#include "platform/services/media/MediaPlayer.h"
#include "platform/ui/View.h"

namespace platform::services {

// Shows a MediaPlayer's picture: a view the shell draws as a video element on the player's
// file, playing or paused as the player is, from the player's position. Attaching it to a
// parent view stands for adding the layer to a layer tree; removing it from its superview
// takes the picture away (the player goes on by itself). Main thread only.
class PlayerLayer : public ui::View {
 public:
  // How the picture fills the layer: whole inside it (letterboxed), filling it with the
  // aspect ratio kept (the overflow cropped), or stretched.
  enum class VideoGravity { resizeAspect, resizeAspectFill, resize };

  explicit PlayerLayer(std::shared_ptr<MediaPlayer> player);
  std::string_view kind() const override { return "playerLayer"; }

  const std::shared_ptr<MediaPlayer>& player() const { return player_; }
  VideoGravity videoGravity() const { return gravity_; }
  void setVideoGravity(VideoGravity gravity) { gravity_ = gravity; }

  // Adds "videoFile" (the shell serves it), "playing", "position" (seconds into the video
  // when playback last started or stopped), "duration" (null until known) and "videoGravity"
  // ("resizeAspect", "resizeAspectFill", "resize").
  void describe(json::Object& out) const override;

 private:
  std::shared_ptr<MediaPlayer> player_;
  VideoGravity gravity_ = VideoGravity::resizeAspect;
};

}  // namespace platform::services
