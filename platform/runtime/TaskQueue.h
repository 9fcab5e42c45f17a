#pragma once

#include <functional>

namespace platform {

using Task = std::function<void()>;

// A place to run work. Implementations say on which thread(s) tasks run.
class TaskQueue {
 public:
  virtual ~TaskQueue() = default;
  // Schedules `task` to run later; never runs it inside the call. Thread-safe.
  virtual void post(Task task) = 0;
};

}  // namespace platform
