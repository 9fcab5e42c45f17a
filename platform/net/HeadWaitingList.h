#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace platform::net {

// The connections that wait for a request's head (new ones and kept-alive ones between
// requests), oldest first, within a budget shared by all of them whatever their address:
// one more than the budget pushes the oldest out. Thread-safe.
class HeadWaitingList {
 public:
  using Ticket = uint64_t;

  explicit HeadWaitingList(size_t budget) : budget_(budget) {}

  // Adds a waiting connection. `evict` is how it is closed when pushed out; it is called
  // at most once, on the thread of a later enter() and outside the list's lock, so it must
  // only schedule the close.
  Ticket enter(std::function<void()> evict);
  // Removes a connection whose head came or which ended; a ticket pushed out or left
  // already is ignored.
  void leave(Ticket ticket);
  size_t size() const;

 private:
  const size_t budget_;
  mutable std::mutex mutex_;
  Ticket next_ = 0;
  std::map<Ticket, std::function<void()>> waiting_;  // by age: tickets grow
};

}  // namespace platform::net
