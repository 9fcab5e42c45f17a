#pragma once

#include <atomic>
#include <memory>

namespace platform {

// Wall-clock time as seconds since 1970-01-01 00:00 UTC, with fraction.
using TimeStamp = double;

// The source of "now" for the whole program. Injectable so tests can move time by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  // Thread-safe.
  virtual TimeStamp now() const = 0;
  // True when time moves only when told to (tests); the run loop then never sleeps for a timer.
  virtual bool isManual() const { return false; }
};

class SystemClock final : public Clock {
 public:
  TimeStamp now() const override;
};

// Time that moves only through set() and advance(). Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimeStamp start = 1'700'000'000.0) : now_(start) {}
  TimeStamp now() const override { return now_.load(); }
  bool isManual() const override { return true; }
  void set(TimeStamp t) { now_.store(t); }
  void advance(double seconds);

 private:
  std::atomic<TimeStamp> now_;
};

}  // namespace platform
