#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/runtime/TaskQueue.h"

namespace platform {

// Runs its tasks one at a time, in the order posted. A serial queue is an order of work, not a
// thread: every serial queue runs its tasks on the threads of BackgroundQueue::shared(), so
// any number of queues cost no thread of their own and start none. Two tasks of one queue never
// run at the same time, and each sees everything the one before it did. The queue stays alive
// while it has work: a caller may post and drop its handle at once. Thread-safe.
//
// The pool's threads are few (one per core): a task should not block for long. Work that waits
// (a page read) starts and returns, and its answer comes back to the queue as a task of its
// own (platform::web::PageReader::readOn).
class SerialQueue final : public TaskQueue, public std::enable_shared_from_this<SerialQueue> {
 public:
  static std::shared_ptr<SerialQueue> create(std::string label);

  const std::string& label() const { return label_; }
  void post(Task task) override;

  // The label of the serial queue running the calling thread, or empty text.
  static std::string currentLabel();

 private:
  explicit SerialQueue(std::string label) : label_(std::move(label)) {}
  // Runs on a pool thread: a few of the queued tasks, then hands the thread back.
  void drain();

  const std::string label_;
  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool scheduled_ = false;  // a drain is posted to the pool or running
};

}  // namespace platform
