#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace service::push {

// One device's open push stream, as the hub sees it.
class PushSubscriber {
 public:
  virtual ~PushSubscriber() = default;
  // Queues one event's text; false when the stream has ended (the hub then forgets it).
  virtual bool send(const std::string& event) = 0;
};

// The push streams held by this process, by topic. Thread-safe: streams come and go on the
// server's threads while the listener delivers on its own.
class PushHub {
 public:
  // Keeps `subscriber` until remove() or until a send to it fails. Returns its ticket.
  uint64_t add(const std::string& topic, std::shared_ptr<PushSubscriber> subscriber);
  void remove(uint64_t ticket);
  // Sends `event` to every stream of `topic`; returns how many took it.
  size_t deliver(const std::string& topic, const std::string& event);
  size_t streamCount() const;

 private:
  struct Stream {
    std::string topic;
    std::shared_ptr<PushSubscriber> subscriber;
  };
  mutable std::mutex mutex_;
  uint64_t nextTicket_ = 1;
  std::map<uint64_t, Stream> streams_;
};

}  // namespace service::push
