#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace shell {

// The longest event (its JSON text) the shell takes, by either road: a longer HTTP body is
// answered 413 unread, a longer socket message ends the socket (413), and the applier refuses
// a longer text (413).
inline constexpr size_t kMaxEventBytes = 256 * 1024;

// The application's answer to one event: the status (200 applied, else why not), a message
// for a person when refused, and the tree version in force afterwards.
struct EventReply {
  int status = 200;
  std::string message;
  uint64_t version = 0;
};

// Hands one event (its JSON text) to the application. Called on a server thread; `reply` must
// be called at most once, from any thread: with the application's answer, or none when it is
// stopping.
using EventHandler = std::function<void(std::string body, std::function<void(std::optional<EventReply>)> reply)>;

}  // namespace shell
