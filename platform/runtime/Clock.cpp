#include "platform/runtime/Clock.h"

#include "platform/runtime/Fatal.h"

namespace platform {

TimeStamp SystemClock::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

MonotonicTime SystemClock::monotonicNow() const {
  return MonotonicTime::fromSecondsSinceOrigin(std::chrono::steady_clock::now().time_since_epoch());
}

namespace {

void add(std::atomic<double>& value, double seconds) {
  double current = value.load();
  while (!value.compare_exchange_weak(current, current + seconds)) {
  }
}

}  // namespace

void ManualClock::advance(double seconds) {
  if (seconds < 0) fatalError("ManualClock::advance: time cannot go back; set() moves the wall clock back");
  add(monotonic_, seconds);
  add(wall_, seconds);
}

}  // namespace platform
