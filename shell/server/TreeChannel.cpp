#include "shell/server/TreeChannel.h"

namespace shell {

void TreeChannel::publish(PublishedTree tree) {
  {
    std::lock_guard lock(mutex_);
    if (tree.version <= latest_.version) return;
    latest_ = std::move(tree);
  }
  changed_.notify_all();
}

PublishedTree TreeChannel::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

std::optional<PublishedTree> TreeChannel::waitNewerThan(uint64_t version, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  const bool newer = changed_.wait_for(lock, timeout, [&] { return closed_ || latest_.version > version; });
  if (!newer || closed_) return std::nullopt;
  return latest_;
}

void TreeChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool TreeChannel::isClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace shell
