#include "platform/runtime/SerialQueue.h"

#include <thread>

namespace platform {
namespace {

std::atomic<int> gLiveThreads{0};
std::atomic<int> gPeakThreads{0};
thread_local const SerialQueue* tCurrentQueue = nullptr;

void noteThreadStarted() {
  const int live = ++gLiveThreads;
  int peak = gPeakThreads.load();
  while (live > peak && !gPeakThreads.compare_exchange_weak(peak, live)) {
  }
}

}  // namespace

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label) {
  return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label)));
}

void SerialQueue::post(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (workerRunning_) return;
  workerRunning_ = true;
  noteThreadStarted();
  // The worker holds the queue alive until its list is empty.
  std::thread([self = shared_from_this()] { self->drain(); }).detach();
}

void SerialQueue::drain() {
  tCurrentQueue = this;
  while (true) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        workerRunning_ = false;
        break;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  tCurrentQueue = nullptr;
  --gLiveThreads;
}

std::string SerialQueue::currentLabel() { return tCurrentQueue ? tCurrentQueue->label_ : std::string(); }

int SerialQueue::liveThreads() { return gLiveThreads.load(); }
int SerialQueue::peakThreads() { return gPeakThreads.load(); }
void SerialQueue::resetPeakThreads() { gPeakThreads.store(gLiveThreads.load()); }

}  // namespace platform
