#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/runtime/TaskQueue.h"

namespace platform {

// A counter of outstanding operations that posts registered work when it returns to zero.
// A cheap handle: copies share one counter. Thread-safe.
class CompletionGroup {
 public:
  CompletionGroup();

  void enter();
  // Leaving more often than entering is a program fault and stops the process.
  void leave();
  // Posts `task` to `queue` when the counter is next zero; at once when it is zero now.
  // `queue` must outlive the group's pending notifications.
  void notify(TaskQueue& queue, Task task);

  int count() const;

 private:
  struct State {
    std::mutex mutex;
    int count = 0;
    std::vector<std::pair<TaskQueue*, Task>> waiting;
  };
  std::shared_ptr<State> state_;
};

}  // namespace platform
