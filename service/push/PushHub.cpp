#include "service/push/PushHub.h"

namespace service::push {

uint64_t PushHub::add(const std::string& topic, std::shared_ptr<PushSubscriber> subscriber) {
  std::lock_guard lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  streams_.emplace(ticket, Stream{topic, std::move(subscriber)});
  return ticket;
}

void PushHub::remove(uint64_t ticket) {
  std::lock_guard lock(mutex_);
  streams_.erase(ticket);
}

size_t PushHub::deliver(const std::string& topic, const std::string& event) {
  // Sent outside the lock: a stream may call back into the hub (remove()) as it ends.
  std::vector<std::pair<uint64_t, std::shared_ptr<PushSubscriber>>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [ticket, stream] : streams_) {
      if (stream.topic == topic) targets.emplace_back(ticket, stream.subscriber);
    }
  }
  size_t delivered = 0;
  std::vector<uint64_t> ended;
  for (const auto& [ticket, subscriber] : targets) {
    if (subscriber->send(event)) {
      ++delivered;
    } else {
      ended.push_back(ticket);
    }
  }
  if (!ended.empty()) {
    std::lock_guard lock(mutex_);
    for (uint64_t ticket : ended) streams_.erase(ticket);
  }
  return delivered;
}

size_t PushHub::streamCount() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

}  // namespace service::push
