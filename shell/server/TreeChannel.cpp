/*
 * Keeps the newest published tree under one lock and the listeners under another, so latest()
 * never waits while listeners run. subscribe hands back a Subscription that erases its listener by
 * id when it is reset or destroyed.
 */
#include "shell/server/TreeChannel.h"

#include <utility>

namespace shell {

void TreeChannel::publish(PublishedTree tree) {
  {
    std::lock_guard lock(mutex_);
    // For example, publishing version 3 and then version 2 leaves 3 as the latest and tells no
    // listener of 2.
    if (tree.version <= latest_.version) return;
    latest_ = tree;
  }
  std::lock_guard lock(listenersMutex_);
  for (const auto& [id, listener] : listeners_) listener(tree);
}

PublishedTree TreeChannel::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

TreeChannel::Subscription TreeChannel::subscribe(Listener listener) {
  std::lock_guard lock(listenersMutex_);
  // Ids start at 1 and are never reused, so a reset subscription cannot erase a newer listener.
  const uint64_t id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return Subscription(this, id);
}

TreeChannel::Subscription::Subscription(Subscription&& other) noexcept
    : channel_(std::exchange(other.channel_, nullptr)), id_(other.id_) {}

TreeChannel::Subscription& TreeChannel::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Drops this object's own listener before taking over the other one.
    reset();
    channel_ = std::exchange(other.channel_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

void TreeChannel::Subscription::reset() {
  if (!channel_) return;
  std::lock_guard lock(channel_->listenersMutex_);
  channel_->listeners_.erase(id_);
  channel_ = nullptr;
}

}  // namespace shell
