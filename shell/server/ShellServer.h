#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/HttpServer.h"
#include "shell/server/PageAssets.h"
#include "shell/server/PickedUploads.h"
#include "shell/server/PageSockets.h"
#include "shell/server/RequestGuard.h"
#include "shell/server/ServedFiles.h"
#include "shell/server/ShellEvents.h"
#include "shell/server/ShellToken.h"
#include "shell/server/TreeChannel.h"
#include "shell/server/TreeStreams.h"

namespace shell {

// The shell's HTTP server on 127.0.0.1: the page, its fonts and colours, the tree document
// (whole, and as a stream of server-sent events), the served files, the files chosen for a
// picker (uploads), the event endpoint, and the page's WebSocket (tree changes out, events
// in: PageSockets). The routes are listed in docs/shell-protocol.md.
// Every request first passes the RequestGuard (Host, Origin, token) on its head alone, and
// is refused before its body is read when its route, method, type or length is wrong; every
// answer carries a strict Content-Security-Policy.
//
// Threads: start() and stop() on the main thread. The routes run on the server's own thread
// (platform::net::HttpServer) and never block it: events go to the application through the
// EventHandler, file work (uploads, library copies) to the background queue.
class ShellServer final : private platform::net::HttpService {
 public:
  // Called on the server's thread for each event (POSTed or from a socket) with its body. A
  // POSTed event left without a reply for Options::eventTimeout is answered 503.
  using EventHandler = shell::EventHandler;

  struct Options {
    // Streams of tree documents open at once; more are answered 503.
    size_t maxStreams = 8;
    // The page's sockets open at once; more are answered 503.
    size_t maxSockets = 8;
    // How long a quiet stream waits before it sends a keep-alive comment.
    std::chrono::milliseconds streamKeepAlive{15000};
    // How long an event waits for the application's answer before it is answered 503.
    std::chrono::milliseconds eventTimeout{10000};
    // How long stop() lets answers under way finish before they are answered 503.
    std::chrono::milliseconds stopGrace{1000};
    // The connections' limits (head deadline, connections waiting for a head, …); its
    // address is always 127.0.0.1 and its port the one start() is given.
    platform::net::HttpServer::Options http;
  };

  // `files`, `uploads` and `channel` must outlive the server.
  ShellServer(ShellToken token, std::shared_ptr<const PageAssets> assets, ServedFiles& files, PickedUploads& uploads,
              TreeChannel& channel, EventHandler events, Options options);
  ~ShellServer() override;
  ShellServer(const ShellServer&) = delete;
  ShellServer& operator=(const ShellServer&) = delete;

  // Listens on 127.0.0.1 at `port` (0: a free port the system picks) and serves until stop().
  // Fails as Unavailable when the port cannot be bound.
  platform::Result<void> start(uint16_t port);
  // Ends the streams, stops listening, answers what is under way (503 past the grace) and
  // waits for the server's thread and the file work it started. Within a few seconds
  // whatever the clients do. Idempotent.
  void stop();

  uint16_t port() const;
  // "http://127.0.0.1:<port>/<token>/"; empty before start().
  std::string pageAddress() const;

 private:
  platform::net::HeadVerdict inspect(const platform::net::HttpRequestHead& head) override;
  void handle(platform::net::HttpRequest request, platform::net::Responder responder) override;
  platform::net::HttpResponse refusal(int status, std::string_view reason) override;

  void serveGet(const std::string& route, const platform::net::HttpRequest& request,
                const platform::net::Responder& responder);
  void servePost(const std::string& route, platform::net::HttpRequest request, platform::net::Responder responder);
  // Runs blocking file work on the background queue; stop() waits for it.
  void runFileWork(std::function<void()> work);

  const ShellToken token_;
  const std::shared_ptr<const PageAssets> assets_;
  ServedFiles& files_;
  PickedUploads& uploads_;
  TreeChannel& channel_;
  const EventHandler events_;
  const Options options_;
  std::optional<RequestGuard> guard_;
  TreeStreams streams_;
  PageSockets sockets_;

  std::mutex fileWorkMutex_;
  std::condition_variable fileWorkDone_;
  size_t fileWorkRunning_ = 0;

  // Last, so that it stops before what its routes use goes.
  std::unique_ptr<platform::net::HttpServer> http_;
};

}  // namespace shell
