#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/net/HttpService.h"
#include "platform/net/WebSocket.h"
#include "shell/server/ShellEvents.h"
#include "shell/server/TreeChannel.h"

namespace shell {

// The page's WebSockets (docs/shell-protocol.md, "The page's socket"): each gets the latest
// tree document whole, then each newer version as the changes from the one before (whole
// again when it asks or has missed one); each takes events, applied in the order they came
// and answered on the same socket. At most `maxSockets` are open; an upgrade past that is
// answered 503. Thread-safe: upgrade() and the sockets' messages on a server thread,
// publishing on the main thread, replies from any thread.
class PageSockets {
 public:
  // `channel` must outlive this object; `events` hands each event to the application.
  PageSockets(TreeChannel& channel, EventHandler events, size_t maxSockets);
  ~PageSockets();
  PageSockets(const PageSockets&) = delete;
  PageSockets& operator=(const PageSockets&) = delete;

  // The verdict on a request for the socket that passed the guard: the upgrade, or 426 when
  // the request is no WebSocket handshake, 503 when all slots are taken or stopping.
  platform::net::HeadVerdict upgrade(const platform::net::HttpRequestHead& head);
  // Closes every socket and stops following the channel; later upgrades are refused.
  void closeAll();

 private:
  class Socket;
  struct Slot {
    std::shared_ptr<platform::net::WebSocket> socket;  // null until the handshake is done
    uint64_t sent = 0;                                  // the last version sent
  };
  // Sends `tree` to `slot` when newer than what it had: as changes when they follow it.
  // Under mutex_.
  static void sendNewer(Slot& slot, const PublishedTree& tree, bool whole);

  void opened(uint64_t id, std::shared_ptr<platform::net::WebSocket> socket);
  void received(uint64_t id, const std::string& text);
  void closed(uint64_t id);
  // Sends the latest document whole to socket `id`.
  void sendDocument(uint64_t id);

  TreeChannel& channel_;
  const EventHandler events_;
  const size_t maxSockets_;
  std::mutex mutex_;
  std::map<uint64_t, Slot> slots_;
  uint64_t nextSlot_ = 0;
  bool closed_ = false;
  TreeChannel::Subscription subscription_;
};

}  // namespace shell
