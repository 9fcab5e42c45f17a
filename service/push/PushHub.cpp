#include "service/push/PushHub.h"

#include <vector>

namespace service::push {

platform::Result<uint64_t> PushHub::add(StreamTerms terms, std::shared_ptr<PushSubscriber> subscriber, StreamBounds bounds) {
  Closing displaced;
  uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex_);
    // The account's oldest streams that make room for this one, and how many of them count
    // against this one's address.
    std::vector<uint64_t> oldest;
    size_t freedAtAddress = 0;
    if (auto held = byAccount_.find(terms.account); held != byAccount_.end()) {
      const size_t keep = bounds.perAccount > 0 ? bounds.perAccount - 1 : 0;
      for (auto it = held->second.begin(); held->second.size() - oldest.size() > keep; ++it) {
        oldest.push_back(*it);
        if (streams_.at(*it).terms.address == terms.address) ++freedAtAddress;
      }
    }
    const auto atAddress = perAddress_.find(terms.address);
    const size_t addressCount = atAddress == perAddress_.end() ? 0 : atAddress->second;
    if (addressCount - freedAtAddress >= bounds.perAddress) {
      return platform::refused("this address holds " + std::to_string(addressCount) + " push streams already");
    }
    for (uint64_t old : oldest) displaced.push_back(forgetLocked(old));
    ticket = nextTicket_++;
    byAccount_[terms.account].insert(ticket);
    ++perAddress_[terms.address];
    byEnd_.emplace(terms.endsAt, ticket);
    streams_.emplace(ticket, Stream{std::move(terms), std::move(subscriber)});
  }
  closeAll(displaced);
  return ticket;
}

void PushHub::remove(uint64_t ticket) {
  std::shared_ptr<PushSubscriber> forgotten;
  {
    std::lock_guard lock(mutex_);
    forgotten = forgetLocked(ticket);
  }
  // Released here, outside the lock: the last reference may end a stream, which calls back.
}

size_t PushHub::deliver(const std::string& topic, int64_t id, const std::string& event) {
  std::vector<std::pair<uint64_t, std::shared_ptr<PushSubscriber>>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [ticket, stream] : streams_) {
      if (stream.terms.topic == topic) targets.emplace_back(ticket, stream.subscriber);
    }
  }
  size_t delivered = 0;
  Closing ended;
  for (const auto& [ticket, subscriber] : targets) {
    if (subscriber->send(id, event)) {
      ++delivered;
    } else {
      std::lock_guard lock(mutex_);
      ended.push_back(forgetLocked(ticket));
    }
  }
  return delivered;
}

size_t PushHub::closeAccount(const std::string& account) {
  Closing closing;
  {
    std::lock_guard lock(mutex_);
    const auto held = byAccount_.find(account);
    if (held == byAccount_.end()) return 0;
    const std::set<uint64_t> tickets = held->second;
    for (uint64_t ticket : tickets) closing.push_back(forgetLocked(ticket));
  }
  closeAll(closing);
  return closing.size();
}

size_t PushHub::closeExpired(Clock::time_point now) {
  Closing closing;
  {
    std::lock_guard lock(mutex_);
    while (!byEnd_.empty() && byEnd_.begin()->first <= now) closing.push_back(forgetLocked(byEnd_.begin()->second));
  }
  closeAll(closing);
  return closing.size();
}

size_t PushHub::streamCount() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

size_t PushHub::accountsTracked() const {
  std::lock_guard lock(mutex_);
  return byAccount_.size();
}

size_t PushHub::addressesTracked() const {
  std::lock_guard lock(mutex_);
  return perAddress_.size();
}

std::shared_ptr<PushSubscriber> PushHub::forgetLocked(uint64_t ticket) {
  const auto found = streams_.find(ticket);
  if (found == streams_.end()) return nullptr;
  Stream stream = std::move(found->second);
  streams_.erase(found);
  if (auto held = byAccount_.find(stream.terms.account); held != byAccount_.end()) {
    held->second.erase(ticket);
    if (held->second.empty()) byAccount_.erase(held);
  }
  if (auto counted = perAddress_.find(stream.terms.address); counted != perAddress_.end() && --counted->second == 0) {
    perAddress_.erase(counted);
  }
  byEnd_.erase({stream.terms.endsAt, ticket});
  return std::move(stream.subscriber);
}

void PushHub::closeAll(const Closing& subscribers) {
  for (const auto& subscriber : subscribers) {
    if (subscriber) subscriber->close();
  }
}

}  // namespace service::push
