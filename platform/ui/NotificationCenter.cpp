/*
 * Keeps weak references to observations, per name. The caller's token owns each observation, so
 * dropping it ends the observation without an explicit remove. post() calls live handlers in the
 * order they were added, using a snapshot of the list.
 */
#include "platform/ui/NotificationCenter.h"

#include "platform/runtime/ThreadCheck.h"

namespace platform::ui {

// The token handed to callers is this struct, so the handler lives as long as some shared_ptr to
// it.
struct NotificationCenter::Observation : NotificationCenter::Token {
  std::function<void(const Notification&)> handler;
};

NotificationCenter& NotificationCenter::shared() {
  // The center is never deleted, so it stays valid through static destruction.
  static auto* center = new NotificationCenter();
  return *center;
}

std::shared_ptr<NotificationCenter::Token> NotificationCenter::addObserver(
    const std::string& name, std::function<void(const Notification&)> handler) {
  PLATFORM_CHECK_MAIN_THREAD();
  auto observation = std::make_shared<Observation>();
  observation->handler = std::move(handler);
  auto& list = observers_[name];
  // Expired entries are pruned only when adding under the same name.
  std::erase_if(list, [](const auto& weak) { return weak.expired(); });
  list.push_back(observation);
  return observation;
}

void NotificationCenter::post(const std::string& name, json::Value userInfo) {
  PLATFORM_CHECK_MAIN_THREAD();
  auto found = observers_.find(name);
  if (found == observers_.end()) return;
  const Notification notification{name, std::move(userInfo)};
  // A handler may add or drop observers; work on a copy and skip the ones dropped meanwhile.
  const auto snapshot = found->second;
  for (const auto& weak : snapshot) {
    // An observation added during this loop is not in the snapshot, so this post does not call it.
    if (auto observation = weak.lock(); observation && observation->handler) observation->handler(notification);
  }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
  auto found = observers_.find(name);
  if (found == observers_.end()) return 0;
  size_t count = 0;
  // Only live tokens are counted; dead entries may still sit in the list.
  for (const auto& weak : found->second) count += weak.expired() ? 0 : 1;
  return count;
}

}  // namespace platform::ui
