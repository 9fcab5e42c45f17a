#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/runtime/TaskQueue.h"

namespace shell {

// Lets a server thread run work on the main queue and wait for its answer, the way every
// event from the browser reaches the application. Thread-safe.
class MainQueueBridge {
 public:
  // `main` must outlive the bridge and every task posted through it.
  explicit MainQueueBridge(platform::TaskQueue& main) : main_(main), shared_(std::make_shared<Shared>()) {}

  // Posts `work` to the main queue and waits for it to finish. None when the bridge was
  // closed or `timeout` passed first; the work may still run later, its answer is dropped.
  // Never call it from the main thread (it would wait on itself).
  template <typename T>
  std::optional<T> call(std::function<T()> work, std::chrono::milliseconds timeout) {
    auto answer = std::make_shared<std::optional<T>>();
    auto finished = std::make_shared<bool>(false);
    main_.post([shared = shared_, work = std::move(work), answer, finished] {
      T value = work();
      {
        std::lock_guard lock(shared->mutex);
        *answer = std::move(value);
        *finished = true;
      }
      shared->changed.notify_all();
    });
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, timeout, [&] { return *finished || shared_->closed; });
    if (!*finished) return std::nullopt;
    return std::move(*answer);
  }

  // Makes every waiting and later call return none at once (the application is stopping).
  void close() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->closed = true;
    }
    shared_->changed.notify_all();
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
  };
  platform::TaskQueue& main_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace shell
