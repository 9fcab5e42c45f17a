#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/LockToken.h"
#include "platform/runtime/TaskQueue.h"

namespace platform {

// The main run loop's queue: all screen and model state is touched only from tasks run here.
// post() and postAfter() are thread-safe; the run functions must be called from one thread,
// which becomes the main thread.
class MainQueue final : public TaskQueue {
 public:
  // The process-wide main queue, created on first use and never destroyed.
  static MainQueue& shared();

  void post(Task task) override;
  // Runs `task` once `seconds` have passed on clock()'s monotonic time, whatever the wall
  // clock does meanwhile; a delay of zero or less is a plain post.
  void postAfter(double seconds, Task task);

  // The clock that delayed tasks are measured on: the machine's, unless a test replaced it.
  std::shared_ptr<Clock> clock() const;
  // Wall-clock time, for time stamps.
  TimeStamp now() const { return clock()->now(); }
  // Monotonic time, for durations and deadlines.
  MonotonicTime monotonicNow() const { return clock()->monotonicNow(); }

  // Whether the calling thread is the main thread: the one that last ran this loop, or, before
  // any ran it, the one that made it. Cheap (one atomic read); checkOnMainThread uses it.
  bool isCurrentThread() const;

  // Runs every task that is ready now, including tasks those tasks post and delayed tasks
  // that fall due, until none is ready. Never waits. Returns how many ran.
  size_t runUntilIdle();

  // Runs tasks as they arrive, waiting for posts from other threads, until `done()` holds
  // after a task (checked first too) or `watchdog` of real time has passed. Returns done().
  bool runUntil(const std::function<bool()>& done,
                std::chrono::milliseconds watchdog = std::chrono::seconds(10));

  // Runs tasks until quit() is called, sleeping until the next post or delayed task.
  void run();
  // Makes run() return after its current task. Thread-safe.
  void quit();

  size_t pendingCount() const;

  // For tests only; the application never calls these.
  // Replaces the clock that delayed tasks are measured on; call it before posting any.
  void setClockForTesting(std::shared_ptr<Clock> clock);
  // Drops every pending and delayed task (between tests).
  void discardAllForTesting();

 private:
  struct Delayed {
    MonotonicTime due;
    uint64_t sequence;
    Task task;
    bool operator>(const Delayed& other) const {
      return due != other.due ? due > other.due : sequence > other.sequence;
    }
  };

  MainQueue();
  bool runOne();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> ready_;
  std::priority_queue<Delayed, std::vector<Delayed>, std::greater<>> delayed_;
  uint64_t nextSequence_ = 0;
  std::shared_ptr<Clock> clock_;
  std::atomic<std::thread::id> owner_;
  bool quitRequested_ = false;

  using Held = LockToken<MainQueue, &MainQueue::mutex_>;
  // Moves due delayed tasks to the ready list.
  void promoteDue(const Held&, MonotonicTime now);
};

// Shorthand for MainQueue::shared().post(task).
inline void postToMain(Task task) { MainQueue::shared().post(std::move(task)); }

}  // namespace platform
