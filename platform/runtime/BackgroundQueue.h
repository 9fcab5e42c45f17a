#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/runtime/InFlightWork.h"
#include "platform/runtime/TaskQueue.h"

namespace platform {

// The default-priority background queue: a small pool of worker threads, one per core (at
// least two), that runs tasks concurrently, in no fixed order. Every serial queue runs its
// tasks on these same threads (SerialQueue). The threads start with the pool and live as long
// as it does: a burst of work starts no thread. A task counts as in flight (InFlightWork) from
// its post until it has run. Thread-safe.
class BackgroundQueue final : public TaskQueue {
 public:
  // Created on first use and never destroyed.
  static BackgroundQueue& shared();

  void post(Task task) override;

  // How many worker threads the pool has.
  unsigned threadCount() const { return threadCount_; }

 private:
  explicit BackgroundQueue(unsigned threads);
  void work();

  const unsigned threadCount_;

  std::mutex mutex_;
  std::condition_variable wake_;
  // Each task counts as work in flight from its post until it has run.
  struct Queued {
    Task task;
    InFlightWork::Token counted;
  };
  std::deque<Queued> tasks_;
};

}  // namespace platform
