#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/runtime/TaskQueue.h"

namespace platform {

// The default-priority background queue: a small pool of worker threads that runs tasks
// concurrently, in no fixed order. Thread-safe.
class BackgroundQueue final : public TaskQueue {
 public:
  // Created on first use and never destroyed.
  static BackgroundQueue& shared();

  void post(Task task) override;

 private:
  explicit BackgroundQueue(unsigned threads);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
};

}  // namespace platform
