#include "platform/services/media/AudioSession.h"

namespace platform::services {

AudioSession& AudioSession::shared() {
  static AudioSession* session = new AudioSession();
  return *session;
}

std::optional<std::string> AudioSession::setCategory(AudioSessionCategory category, AudioSessionMode mode) {
  std::lock_guard lock(mutex_);
  if (refusal_) return refusal_;
  category_ = category;
  mode_ = mode;
  return std::nullopt;
}

AudioSessionCategory AudioSession::category() const {
  std::lock_guard lock(mutex_);
  return category_;
}

AudioSessionMode AudioSession::mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

void AudioSession::setRefusal(std::optional<std::string> reason) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(reason);
}

}  // namespace platform::services
