#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/runtime/Result.h"

namespace service::push {

// One device's open push stream, as the hub sees it.
class PushSubscriber {
 public:
  virtual ~PushSubscriber() = default;
  // Queues the event of push `id`; false when the stream has ended (the hub then forgets it).
  // Called on the listener's thread; must not block.
  virtual bool send(int64_t id, const std::string& event) = 0;
  // Ends the stream normally: its answer completes, and the device opens another. Idempotent;
  // any thread; must not block.
  virtual void close() = 0;
};

// Whose a stream is, what it follows and until when.
struct StreamTerms {
  std::string topic;
  std::string account;                           // the uid of the ID token it was opened with
  std::string address;                           // the client's address ("" when unknown)
  std::chrono::steady_clock::time_point endsAt;  // when that ID token expires
};

// How many streams one account and one client address may hold at once.
struct StreamBounds {
  size_t perAccount = 2;
  size_t perAddress = 256;
};

// The push streams held by this process: by topic for delivery, by account and by address for
// their bounds, by end for their expiry. Its memory is that of the streams it holds.
// Thread-safe: streams come and go on the server's threads while the listener delivers and
// sweeps on its own. It never calls a subscriber while holding its lock, so a subscriber may
// call back into the hub (remove()) from send() or close().
class PushHub {
 public:
  using Clock = std::chrono::steady_clock;

  // Keeps `subscriber` until remove(), a failed send, or one of the close…() calls below.
  // When its account holds `bounds.perAccount` streams already, the oldest of them are closed
  // to make room; when its address holds `bounds.perAddress` (counting out those that would be
  // closed), it is refused as Refused and nothing changes. Returns its ticket.
  platform::Result<uint64_t> add(StreamTerms terms, std::shared_ptr<PushSubscriber> subscriber, StreamBounds bounds);
  // Forgets the stream (without closing it). Unknown tickets are ignored.
  void remove(uint64_t ticket);

  // Sends push `id` to every stream of `topic`; returns how many took it.
  size_t deliver(const std::string& topic, int64_t id, const std::string& event);
  // Closes every stream of `account` (its access was revoked); how many there were.
  size_t closeAccount(const std::string& account);
  // Closes every stream whose ID token has expired by `now`; how many there were.
  size_t closeExpired(Clock::time_point now);

  size_t streamCount() const;
  // Accounts and addresses the hub keeps counts for (each holds at least one stream).
  size_t accountsTracked() const;
  size_t addressesTracked() const;

 private:
  struct Stream {
    StreamTerms terms;
    std::shared_ptr<PushSubscriber> subscriber;
  };
  using Closing = std::vector<std::shared_ptr<PushSubscriber>>;

  // Forgets `ticket` in every index; its subscriber, for closing after the lock is released.
  std::shared_ptr<PushSubscriber> forgetLocked(uint64_t ticket);
  static void closeAll(const Closing& subscribers);

  mutable std::mutex mutex_;
  uint64_t nextTicket_ = 1;
  std::map<uint64_t, Stream> streams_;
  // Tickets in order of opening: the first is the oldest.
  std::unordered_map<std::string, std::set<uint64_t>> byAccount_;
  std::unordered_map<std::string, size_t> perAddress_;
  std::set<std::pair<Clock::time_point, uint64_t>> byEnd_;
};

}  // namespace service::push
