#include "platform/net/ConnectionRatePerAddress.h"

#include <algorithm>
#include <cstdint>

namespace platform::net {

namespace {

// Full buckets forgotten at each admit(): more than the one entry an admit() may add, so that
// they go as fast as they come, and few, so that no call pays for many.
constexpr size_t kForgetPerAdmit = 2;

// No burst waits longer than this to refill (it bounds the arithmetic, not any real setting).
constexpr std::chrono::nanoseconds kLongestRefill = std::chrono::hours(24);

std::chrono::nanoseconds intervalOf(size_t perSecond) {
  constexpr std::chrono::nanoseconds kSecond = std::chrono::seconds(1);
  if (perSecond == 0) return std::chrono::nanoseconds(0);
  if (perSecond >= static_cast<size_t>(kSecond.count())) return std::chrono::nanoseconds(1);
  return kSecond / static_cast<int64_t>(perSecond);
}

std::chrono::nanoseconds toleranceOf(std::chrono::nanoseconds interval, size_t burst) {
  if (interval.count() == 0 || burst <= 1) return std::chrono::nanoseconds(0);
  const auto extra = static_cast<uint64_t>(burst - 1);
  if (extra > static_cast<uint64_t>(kLongestRefill / interval)) return kLongestRefill;
  return interval * static_cast<int64_t>(extra);
}

}  // namespace

ConnectionRatePerAddress::ConnectionRatePerAddress(size_t perSecond, size_t burst, size_t maxAddresses)
    : interval_(intervalOf(perSecond)),
      tolerance_(toleranceOf(interval_, burst)),
      maxAddresses_(std::max<size_t>(1, maxAddresses)),
      unbounded_(perSecond == 0) {}

bool ConnectionRatePerAddress::admit(const std::string& address, Clock::time_point now) {
  if (unbounded_) return true;
  std::lock_guard lock(mutex_);
  now = std::max(now, latest_);
  latest_ = now;
  for (size_t i = 0; i < kForgetPerAdmit && !byFull_.empty() && byFull_.begin()->first <= now; ++i) {
    forget(byFull_.begin());
  }
  const auto found = addresses_.find(address);
  if (found == addresses_.end()) {
    if (addresses_.size() >= maxAddresses_) forget(byFull_.begin());
    const auto added = addresses_.emplace(address, ByFull::iterator{}).first;
    added->second = byFull_.emplace(now + interval_, &added->first);
    return true;
  }
  const Clock::time_point full = std::max(found->second->first, now);
  if (full - now > tolerance_) return false;
  auto node = byFull_.extract(found->second);
  node.key() = full + interval_;
  found->second = byFull_.insert(std::move(node));
  return true;
}

size_t ConnectionRatePerAddress::tracked() const {
  std::lock_guard lock(mutex_);
  return addresses_.size();
}

void ConnectionRatePerAddress::forget(ByFull::iterator entry) {
  addresses_.erase(addresses_.find(*entry->second));
  byFull_.erase(entry);
}

}  // namespace platform::net
