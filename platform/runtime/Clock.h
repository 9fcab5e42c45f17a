#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <memory>

namespace platform {

// Wall-clock time as seconds since 1970-01-01 00:00 UTC, with fraction: for records' time
// stamps and anything kept across launches. It jumps when the machine's clock is set, so it
// never measures how long something took or schedules anything.
using TimeStamp = double;

// A length of time in seconds, with fraction. Made from a number only explicitly
// (Seconds(2.5)), so a bare wall-clock reading cannot pass for one.
using Seconds = std::chrono::duration<double>;

// A reading of the monotonic clock: seconds since an unspecified origin, never moved by
// setting the wall clock. Timers and durations are measured on it. A distinct type, so a
// wall-clock TimeStamp can neither be subtracted from it nor compared with it.
class MonotonicTime {
 public:
  constexpr MonotonicTime() = default;
  static constexpr MonotonicTime fromSecondsSinceOrigin(Seconds elapsed) { return MonotonicTime(elapsed); }
  constexpr Seconds sinceOrigin() const { return sinceOrigin_; }

  constexpr MonotonicTime operator+(Seconds length) const { return MonotonicTime(sinceOrigin_ + length); }
  constexpr MonotonicTime operator-(Seconds length) const { return MonotonicTime(sinceOrigin_ - length); }
  constexpr Seconds operator-(MonotonicTime earlier) const { return sinceOrigin_ - earlier.sinceOrigin_; }
  constexpr auto operator<=>(const MonotonicTime&) const = default;

 private:
  constexpr explicit MonotonicTime(Seconds sinceOrigin) : sinceOrigin_(sinceOrigin) {}
  Seconds sinceOrigin_{0};
};

// The source of "now" for the whole program. Injectable so tests can move time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time. Thread-safe.
  virtual TimeStamp now() const = 0;
  // Monotonic time: never goes back, never jumps. Thread-safe.
  virtual MonotonicTime monotonicNow() const = 0;
  // True when time moves only when told to (tests); the run loop then never sleeps for a timer.
  virtual bool isManual() const { return false; }
};

// The machine's clocks: system_clock for the wall, steady_clock for monotonic time.
class SystemClock final : public Clock {
 public:
  TimeStamp now() const override;
  MonotonicTime monotonicNow() const override;
};

// Time that moves only through set() and advance(). Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimeStamp start = 1'700'000'000.0) : wall_(start) {}
  TimeStamp now() const override { return wall_.load(); }
  MonotonicTime monotonicNow() const override {
    return MonotonicTime::fromSecondsSinceOrigin(Seconds(monotonic_.load()));
  }
  bool isManual() const override { return true; }
  // Sets the wall clock, as a user or a time service would; monotonic time does not move.
  void set(TimeStamp t) { wall_.store(t); }
  // Lets `seconds` pass: both clocks move by it. Stops the process when `seconds` is negative
  // (monotonic time never goes back; set() moves the wall clock back).
  void advance(double seconds);

 private:
  std::atomic<TimeStamp> wall_;
  std::atomic<double> monotonic_{0};
};

}  // namespace platform
