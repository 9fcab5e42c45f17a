#include "platform/net/HeadWaitingList.h"

#include <vector>

namespace platform::net {

HeadWaitingList::Ticket HeadWaitingList::enter(std::function<void()> evict) {
  std::vector<std::function<void()>> pushedOut;
  Ticket ticket = 0;
  {
    std::lock_guard lock(mutex_);
    ticket = next_++;
    waiting_.emplace(ticket, std::move(evict));
    while (waiting_.size() > budget_) {
      pushedOut.push_back(std::move(waiting_.begin()->second));
      waiting_.erase(waiting_.begin());
    }
  }
  for (auto& close : pushedOut) close();
  return ticket;
}

void HeadWaitingList::leave(Ticket ticket) {
  std::lock_guard lock(mutex_);
  waiting_.erase(ticket);
}

size_t HeadWaitingList::size() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

}  // namespace platform::net
