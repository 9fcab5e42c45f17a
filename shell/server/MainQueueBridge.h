#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "platform/runtime/TaskQueue.h"

namespace shell {

// Hands work from the server's threads to the main queue and its answer back, the way every
// event from the browser reaches the application. A small handle: copies share one bridge.
// Thread-safe.
class MainQueueBridge {
 public:
  // `main` must outlive the bridge, its copies and every task posted through them.
  explicit MainQueueBridge(platform::TaskQueue& main) : main_(&main), closed_(std::make_shared<std::atomic<bool>>(false)) {}

  // Runs `work` on the main queue and hands its value to `answer` there. Once the bridge is
  // closed, `answer` gets none instead (at once, or when the work's turn comes) and the work
  // does not run. `answer` is called at most once: never when the main queue stops running
  // first (whoever waits for it needs a deadline of its own).
  template <typename T>
  void call(std::function<T()> work, std::function<void(std::optional<T>)> answer) const {
    if (*closed_) return answer(std::nullopt);
    main_->post([closed = closed_, work = std::move(work), answer = std::move(answer)] {
      if (*closed) return answer(std::nullopt);
      answer(work());
    });
  }

  // Refuses every call from now on (the application is stopping).
  void close() { *closed_ = true; }

 private:
  platform::TaskQueue* main_;
  std::shared_ptr<std::atomic<bool>> closed_;
};

}  // namespace shell
