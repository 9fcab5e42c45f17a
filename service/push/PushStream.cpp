#include "service/push/PushStream.h"

namespace service::push {

void PushStream::attach(std::shared_ptr<platform::net::ResponseStream> answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
  if (ended_) return answer_->close();
  answer_->send(": open\n\n");
  releaseLocked();
}

void PushStream::replayed(const platform::Result<Replay>& replay) {
  std::lock_guard lock(mutex_);
  if (replayed_ || ended_) return;
  replayed_ = true;
  if (!replay.ok()) return endLocked();
  replay_ = replay.value().pushes;
  seenUpTo_ = replay.value().newestSeen;
  releaseLocked();
}

bool PushStream::send(int64_t id, const std::string& event) {
  std::lock_guard lock(mutex_);
  if (ended_) return false;
  if (!answer_ || !replayed_) {
    if (held_.size() >= kMaxHeld) {
      overflowed_ = true;
    } else {
      held_.push_back({id, event});
    }
    return true;
  }
  if (id <= seenUpTo_) return true;
  if (!answer_->send(event)) ended_ = true;
  return !ended_;
}

void PushStream::close() {
  std::lock_guard lock(mutex_);
  endLocked();
}

void PushStream::releaseLocked() {
  if (!answer_ || !replayed_ || ended_) return;
  if (overflowed_) return endLocked();
  for (const KeptPush& push : replay_) answer_->send(push.event);
  for (const KeptPush& push : held_) {
    if (push.id > seenUpTo_) answer_->send(push.event);
  }
  replay_.clear();
  replay_.shrink_to_fit();
  held_.clear();
  held_.shrink_to_fit();
}

void PushStream::endLocked() {
  ended_ = true;
  if (answer_) answer_->close();
}

}  // namespace service::push
