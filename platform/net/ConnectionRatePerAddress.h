#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform::net {

// How fast each client address may open connections: a token bucket per address that holds
// `burst` tokens, takes one per connection and gains `perSecond` a second. Thread-safe.
//
// An address is tracked only while its bucket is not full: a full bucket is the same as none,
// so it is forgotten (a few at each admit(), the longest full first). At most `maxAddresses`
// are tracked: past that a new address makes the fullest one forgotten. Forgetting only ever
// lets an address in sooner, never later: no address is shut out because others crowd in.
class ConnectionRatePerAddress {
 public:
  using Clock = std::chrono::steady_clock;

  // `perSecond` 0: no bound, every connection is admitted and nothing tracked. `burst` and
  // `maxAddresses` are taken as at least 1.
  ConnectionRatePerAddress(size_t perSecond, size_t burst, size_t maxAddresses);
  ConnectionRatePerAddress(const ConnectionRatePerAddress&) = delete;
  ConnectionRatePerAddress& operator=(const ConnectionRatePerAddress&) = delete;

  // Whether `address` may open one more connection at `now`; when it may, the connection
  // takes its token. A refusal takes nothing, so an address over its rate gets the rate back
  // as soon as it slows down. A `now` earlier than an earlier call's counts as that one.
  bool admit(const std::string& address, Clock::time_point now);
  // How many addresses are tracked now.
  size_t tracked() const;

 private:
  // Each tracked address keeps one time: when its bucket is full again. A connection moves
  // it one interval later; an address may connect while it is at most `tolerance_` ahead.
  using ByFull = std::multimap<Clock::time_point, const std::string*>;

  void forget(ByFull::iterator entry);

  const std::chrono::nanoseconds interval_;
  const std::chrono::nanoseconds tolerance_;
  const size_t maxAddresses_;
  const bool unbounded_;
  mutable std::mutex mutex_;
  Clock::time_point latest_{};
  // The key of each entry of `byFull_` points at its address here (keys of an unordered_map
  // stay where they are while it grows).
  std::unordered_map<std::string, ByFull::iterator> addresses_;
  ByFull byFull_;
};

}  // namespace platform::net
