#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "shell/server/PageAssets.h"
#include "shell/server/PickedUploads.h"
#include "shell/server/RequestGuard.h"
#include "shell/server/ServedFiles.h"
#include "shell/server/ShellToken.h"
#include "shell/server/TreeChannel.h"

namespace httplib {
class Server;
}

namespace shell {

// The application's answer to one event: the status (200 applied, else why not), a message
// for a person when refused, and the tree version in force afterwards.
struct EventReply {
  int status = 200;
  std::string message;
  uint64_t version = 0;
};

// The shell's HTTP server on 127.0.0.1: the page, its fonts and colours, the tree document
// (whole, and as a stream of server-sent events), the served files, the files chosen for a
// picker (uploads), and the event endpoint.
// Every request first passes the RequestGuard (Host, Origin, token); every answer carries a
// strict Content-Security-Policy. The routes are listed in docs/shell-protocol.md.
//
// Runs on threads of its own. start() and stop() from one thread (the main thread); the
// event handler runs on the server's threads.
class ShellServer {
 public:
  // Called on a server thread for each POSTed event with its body; none when the application
  // did not answer in time or is stopping.
  using EventHandler = std::function<std::optional<EventReply>(const std::string& body)>;

  struct Options {
    size_t threads = 16;
    // Streams of tree documents open at once; more are answered 503.
    size_t maxStreams = 8;
    // How long a quiet stream waits before it sends a keep-alive comment.
    std::chrono::milliseconds streamKeepAlive{15000};
  };

  // An event's body is at most this long; longer ones are answered 413 unread by the
  // application.
  static constexpr size_t kMaxEventBytes = 256 * 1024;

  // `files`, `uploads` and `channel` must outlive the server.
  ShellServer(ShellToken token, std::shared_ptr<const PageAssets> assets, ServedFiles& files, PickedUploads& uploads,
              TreeChannel& channel, EventHandler events, Options options);
  ~ShellServer();
  ShellServer(const ShellServer&) = delete;
  ShellServer& operator=(const ShellServer&) = delete;

  // Listens on 127.0.0.1 at `port` (0: a free port the system picks) and serves until stop().
  // False with `error` set when the port cannot be bound.
  bool start(uint16_t port, std::string* error);
  // Closes the tree streams, stops listening and waits for the server's threads. Idempotent.
  // The channel is closed by the caller first so that open streams end at once.
  void stop();

  uint16_t port() const;
  // "http://127.0.0.1:<port>/<token>/"; empty before start().
  std::string pageAddress() const;

 private:
  void installRoutes();

  ShellToken token_;
  std::shared_ptr<const PageAssets> assets_;
  ServedFiles& files_;
  PickedUploads& uploads_;
  TreeChannel& channel_;
  EventHandler events_;
  Options options_;
  std::unique_ptr<httplib::Server> server_;
  std::optional<RequestGuard> guard_;
  std::thread thread_;
  std::atomic<bool> listenEnded_{false};
  std::atomic<size_t> openStreams_{0};
};

}  // namespace shell
