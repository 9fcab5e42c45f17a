#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace service::auth {

// Sign-ups counted per client address, in this process's memory: each address has a window of
// an hour from its first sign-up in it, and at most `perHour` sign-ups in it. Bounded: windows
// that ended are forgotten, and at most `maxAddresses` addresses are tracked (past that the
// address whose window is oldest is forgotten first, so a flood of new addresses costs memory
// no more than that and never blocks sign-ups from others). Thread-safe.
class SignUpQuota {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kDefaultMaxAddresses = 100'000;
  static constexpr std::chrono::seconds kWindow{3600};

  SignUpQuota() = default;
  explicit SignUpQuota(size_t maxAddresses) : maxAddresses_(maxAddresses) {}

  struct Decision {
    bool allowed = true;
    std::chrono::seconds retryAfter{0};  // when refused: until the address's window ends
  };
  // Counts one sign-up from `address` at `now`, unless `perHour` were counted in its window
  // already: then refuses it, counting nothing.
  Decision admit(std::string_view address, size_t perHour, Clock::time_point now);

  size_t trackedAddresses() const;

 private:
  struct Window {
    Clock::time_point start;
    size_t count = 0;
  };
  void forgetEnded(Clock::time_point now);

  const size_t maxAddresses_ = kDefaultMaxAddresses;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
  // The addresses by the start of their window, oldest first: one entry for each of windows_.
  std::deque<std::pair<Clock::time_point, std::string>> byStart_;
  Clock::time_point latest_{};
};

}  // namespace service::auth
