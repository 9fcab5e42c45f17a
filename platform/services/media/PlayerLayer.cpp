/*
 * Serializes a player layer for the shell: the view's own description, then the player's current
 * file, whether it is playing, its position, its duration and the gravity as its enumerator's
 * name.
 */
#include "platform/services/media/PlayerLayer.h"

namespace platform::services {
namespace {

std::string_view gravityName(PlayerLayer::VideoGravity gravity) {
  switch (gravity) {
    case PlayerLayer::VideoGravity::resizeAspect: return "resizeAspect";
    case PlayerLayer::VideoGravity::resizeAspectFill: return "resizeAspectFill";
    case PlayerLayer::VideoGravity::resize: return "resize";
  }
  // Reached only for a value outside the three enumerators, so the description then carries an
  // empty gravity string.
  return {};
}

}  // namespace

PlayerLayer::PlayerLayer(std::shared_ptr<MediaPlayer> player) : player_(std::move(player)) {}

void PlayerLayer::describe(json::Object& out) const {
  View::describe(out);
  const auto& item = *player_->currentItem();
  out.set("videoFile", json::Value::string(item.file().string()));
  out.set("playing", json::Value::boolean(player_->isPlaying()));
  out.set("position", json::Value::number(player_->positionAtLastChange()));
  out.set("duration", item.duration() ? json::Value::number(*item.duration()) : json::Value());
  out.set("videoGravity", json::Value::string(std::string(gravityName(gravity_))));
}

}  // namespace platform::services
