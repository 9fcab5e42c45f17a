#include "platform/runtime/MainQueue.h"

namespace platform {
namespace {

// The real time to sleep before a task due at `due` falls due; none when it already has.
std::chrono::microseconds untilDue(MonotonicTime due, MonotonicTime now) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::max(Seconds(0), due - now));
}

}  // namespace

MainQueue& MainQueue::shared() {
  static MainQueue* queue = new MainQueue();
  return *queue;
}

MainQueue::MainQueue() : clock_(std::make_shared<SystemClock>()), owner_(std::this_thread::get_id()) {}

void MainQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void MainQueue::postAfter(double seconds, Task task) {
  if (!(seconds > 0)) {
    post(std::move(task));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    delayed_.push(Delayed{clock_->monotonicNow() + Seconds(seconds), nextSequence_++, std::move(task)});
  }
  wake_.notify_all();
}

void MainQueue::setClockForTesting(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

std::shared_ptr<Clock> MainQueue::clock() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

bool MainQueue::isCurrentThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

void MainQueue::promoteDue(const Held&, MonotonicTime now) {
  while (!delayed_.empty() && delayed_.top().due <= now) {
    // priority_queue::top is const; the task is moved out through a copy of the node.
    Delayed next = delayed_.top();
    delayed_.pop();
    ready_.push_back(std::move(next.task));
  }
}

bool MainQueue::runOne() {
  Task task;
  {
    std::unique_lock lock(mutex_);
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    promoteDue(Held(*this, lock), clock_->monotonicNow());
    if (ready_.empty()) return false;
    task = std::move(ready_.front());
    ready_.pop_front();
  }
  task();
  return true;
}

size_t MainQueue::runUntilIdle() {
  size_t ran = 0;
  while (runOne()) ++ran;
  return ran;
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds watchdog) {
  const auto deadline = std::chrono::steady_clock::now() + watchdog;
  while (true) {
    if (done()) return true;
    if (runOne()) continue;
    std::unique_lock lock(mutex_);
    if (!ready_.empty()) continue;
    auto wakeAt = deadline;
    if (!delayed_.empty() && !clock_->isManual()) {
      wakeAt = std::min(wakeAt, std::chrono::steady_clock::now() + untilDue(delayed_.top().due, clock_->monotonicNow()));
    }
    if (std::chrono::steady_clock::now() >= deadline) return done();
    wake_.wait_until(lock, wakeAt, [&] { return !ready_.empty(); });
  }
}

void MainQueue::run() {
  {
    std::lock_guard lock(mutex_);
    quitRequested_ = false;
  }
  while (true) {
    if (runOne()) {
      std::lock_guard lock(mutex_);
      if (quitRequested_) return;
      continue;
    }
    std::unique_lock lock(mutex_);
    if (quitRequested_) return;
    if (!ready_.empty()) continue;
    if (!delayed_.empty() && !clock_->isManual()) {
      wake_.wait_for(lock, untilDue(delayed_.top().due, clock_->monotonicNow()) + std::chrono::microseconds(1),
                     [&] { return !ready_.empty() || quitRequested_; });
    } else {
      wake_.wait(lock, [&] { return !ready_.empty() || quitRequested_; });
    }
  }
}

void MainQueue::quit() {
  {
    std::lock_guard lock(mutex_);
    quitRequested_ = true;
  }
  wake_.notify_all();
}

void MainQueue::discardAllForTesting() {
  std::deque<Task> ready;
  decltype(delayed_) delayed;
  {
    std::lock_guard lock(mutex_);
    ready.swap(ready_);
    delayed.swap(delayed_);
  }
  // Tasks are destroyed outside the lock: their captures may post.
}

size_t MainQueue::pendingCount() const {
  std::lock_guard lock(mutex_);
  return ready_.size() + delayed_.size();
}

}  // namespace platform
