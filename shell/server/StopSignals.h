#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

namespace shell {

// Turns Ctrl-C (SIGINT) and SIGTERM into MainQueue::shared().quit(), so the program ends
// through its normal path. Make it on the main thread before any other thread starts: it
// blocks the two signals for the threads made after it, and watch() hands them to one
// thread of its own. The watcher ends with the object.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Starts taking the signals; the first one quits the main queue.
  void watch();

 private:
  sigset_t signals_;
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

}  // namespace shell
