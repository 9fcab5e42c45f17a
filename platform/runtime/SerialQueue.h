#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/runtime/TaskQueue.h"

namespace platform {

// Runs its tasks one at a time, in the order posted, on a worker thread of its own. The queue
// stays alive while it has work: a caller may post and drop its handle at once. The worker
// thread exists only while tasks are pending. Thread-safe.
class SerialQueue final : public TaskQueue, public std::enable_shared_from_this<SerialQueue> {
 public:
  static std::shared_ptr<SerialQueue> create(std::string label);

  const std::string& label() const { return label_; }
  void post(Task task) override;

  // The label of the serial queue running the calling thread, or empty text.
  static std::string currentLabel();

  // Worker threads of all serial queues alive now, and the most alive at once since the
  // last resetPeakThreads().
  static int liveThreads();
  static int peakThreads();
  static void resetPeakThreads();

 private:
  explicit SerialQueue(std::string label) : label_(std::move(label)) {}
  void drain();

  const std::string label_;
  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool workerRunning_ = false;
};

}  // namespace platform
