#include "service/auth/SignUpQuota.h"

#include <algorithm>

namespace service::auth {

namespace {
// Longer texts are no address; they are counted by their beginning.
constexpr size_t kMaxAddressLength = 64;
}  // namespace

SignUpQuota::Decision SignUpQuota::admit(std::string_view address, size_t perHour, Clock::time_point now) {
  const std::string key(address.substr(0, kMaxAddressLength));
  std::lock_guard lock(mutex_);
  // Callers read the clock before they wait for the lock: keep the windows in order anyway.
  now = latest_ = std::max(now, latest_);
  forgetEnded(now);
  if (auto found = windows_.find(key); found != windows_.end()) {
    Window& window = found->second;
    if (window.count >= perHour) {
      const auto left = std::chrono::ceil<std::chrono::seconds>(window.start + kWindow - now);
      return {false, std::max(left, std::chrono::seconds(1))};
    }
    ++window.count;
    return {};
  }
  if (perHour == 0) return {false, kWindow};
  if (windows_.size() >= maxAddresses_ && !byStart_.empty()) {
    windows_.erase(byStart_.front().second);
    byStart_.pop_front();
  }
  windows_.emplace(key, Window{now, 1});
  byStart_.emplace_back(now, key);
  return {};
}

void SignUpQuota::forgetEnded(Clock::time_point now) {
  // Windows start in the order they are made and all last as long: those that ended are at the
  // front.
  while (!byStart_.empty() && byStart_.front().first + kWindow <= now) {
    windows_.erase(byStart_.front().second);
    byStart_.pop_front();
  }
}

size_t SignUpQuota::trackedAddresses() const {
  std::lock_guard lock(mutex_);
  return windows_.size();
}

}  // namespace service::auth
