#pragma once

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/runtime/MainQueue.h"
#include "platform/runtime/TaskQueue.h"

namespace platform {

// A callable that, called on any thread with `args...`, posts `reply(args...)` to the main queue
// and returns at once; the arguments are moved into the posted task. For a completion that
// arrives on another queue and is answered on the main one. Each call posts one task: a
// completion called exactly once replies exactly once. With a bindWeak reply, a reply whose
// owner has gone by the time the main queue runs it is dropped.
template <typename Reply>
auto replyOnMain(Reply reply) {
  return [reply = std::move(reply)](auto&&... args) {
    MainQueue::shared().post(
        [reply, args = std::make_tuple(std::decay_t<decltype(args)>(std::forward<decltype(args)>(args))...)]() mutable {
          std::apply(reply, std::move(args));
        });
  };
}

// Runs `work()` on `queue`, then `reply(result)` on the main queue (`reply()` when work returns
// nothing). Returns at once, from any thread. `reply` runs exactly once, after `work` has
// returned, and always on the main queue, even when `queue` is the main queue; with a bindWeak
// reply it is dropped when its owner has gone by then (`work` still runs: it must not touch the
// owner). `work` must not touch main-queue state; what it needs is captured by value.
template <typename Work, typename Reply>
void postTaskAndReply(TaskQueue& queue, Work work, Reply reply) {
  queue.post([work = std::move(work), reply = std::move(reply)]() mutable {
    if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
      work();
      MainQueue::shared().post(std::move(reply));
    } else {
      replyOnMain(std::move(reply))(work());
    }
  });
}

}  // namespace platform
