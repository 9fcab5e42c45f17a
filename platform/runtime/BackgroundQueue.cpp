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
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void BackgroundQueue::work() {
  while (true) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace platform
