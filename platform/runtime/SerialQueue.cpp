#include "platform/runtime/SerialQueue.h"

#include "platform/runtime/BackgroundQueue.h"

namespace platform {
namespace {

// Tasks one drain runs before the queue goes to the back of the pool's line, so that a queue
// with a long list does not keep a pool thread from other queues.
constexpr int kTasksPerDrain = 16;

thread_local const SerialQueue* tCurrentQueue = nullptr;

}  // namespace

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label) {
  return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label)));
}

void SerialQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (scheduled_) return;
    scheduled_ = true;
  }
  // The posted drain holds the queue alive until its list is empty.
  BackgroundQueue::shared().post([self = shared_from_this()] { self->drain(); });
}

void SerialQueue::drain() {
  const SerialQueue* const outer = tCurrentQueue;
  tCurrentQueue = this;
  for (int run = 0; run < kTasksPerDrain; ++run) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        scheduled_ = false;
        tCurrentQueue = outer;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  tCurrentQueue = outer;
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) {
      scheduled_ = false;
      return;
    }
  }
  BackgroundQueue::shared().post([self = shared_from_this()] { self->drain(); });
}

std::string SerialQueue::currentLabel() { return tCurrentQueue ? tCurrentQueue->label_ : std::string(); }

}  // namespace platform
