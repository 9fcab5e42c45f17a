#include "platform/runtime/CompletionGroup.h"

#include "platform/runtime/Fatal.h"

namespace platform {

CompletionGroup::CompletionGroup() : state_(std::make_shared<State>()) {}

void CompletionGroup::enter() {
  std::lock_guard lock(state_->mutex);
  ++state_->count;
}

void CompletionGroup::leave() {
  std::vector<std::pair<TaskQueue*, Task>> ready;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->count == 0) fatalError("CompletionGroup left more often than entered");
    if (--state_->count == 0) ready.swap(state_->waiting);
  }
  for (auto& [queue, task] : ready) queue->post(std::move(task));
}

void CompletionGroup::notify(TaskQueue& queue, Task task) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->count > 0) {
      state_->waiting.emplace_back(&queue, std::move(task));
      return;
    }
  }
  queue.post(std::move(task));
}

int CompletionGroup::count() const {
  std::lock_guard lock(state_->mutex);
  return state_->count;
}

}  // namespace platform
