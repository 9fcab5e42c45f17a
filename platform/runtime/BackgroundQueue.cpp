#include "platform/runtime/BackgroundQueue.h"

#include <algorithm>
#include <thread>

namespace platform {

BackgroundQueue& BackgroundQueue::shared() {
  static BackgroundQueue* queue = new BackgroundQueue(std::max(2u, std::thread::hardware_concurrency()));
  return *queue;
}

BackgroundQueue::BackgroundQueue(unsigned threads) : threadCount_(threads) {
  for (unsigned i = 0; i < threads; ++i) std::thread([this] { work(); }).detach();
}

void BackgroundQueue::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back({std::move(task), InFlightWork::shared().begin()});
  }
  wake_.notify_one();
}

void BackgroundQueue::work() {
  while (true) {
    Queued next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !tasks_.empty(); });
      next = std::move(tasks_.front());
      tasks_.pop_front();
    }
    next.task();
    // What the task captured goes before the count drops: its last words are posted by then.
    next.task = nullptr;
    next.counted.release();
  }
}

}  // namespace platform
