#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "platform/runtime/ReadFile.h"

namespace testsupport {

// An HTTP server on 127.0.0.1 at a free port, run by the test binary itself. Register routes
// on server(), then start(); the destructor stops it and waits for its threads. Handlers that
// wait for something should also give up once stopping() holds.
class LoopbackServer {
 public:
  enum class Connections {
    // Each connection carries one request and closes: readers keep no idle connection, so
    // stopping never waits for one.
    OnePerRequest,
    // Connections stay open for further requests, as real servers keep them; stopping waits
    // up to a second for a connection a reader keeps idle.
    KeptAlive,
  };

  explicit LoopbackServer(Connections connections = Connections::OnePerRequest) {
    if (connections == Connections::OnePerRequest) {
      server_.set_keep_alive_max_count(1);
    } else {
      server_.set_keep_alive_max_count(100000);
      server_.set_keep_alive_timeout(1);
    }
    // An answer's head and body go out in separate writes: without this, the body of an answer
    // on a kept connection waits for the client's delayed acknowledgement of the head (40 ms).
    server_.set_tcp_nodelay(true);
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_.set_socket_options([this](socket_t socket) {
      httplib::default_socket_options(socket);
      listeningSocket_ = socket;
    });
  }
  ~LoopbackServer() {
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }

  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The library listens with a backlog of 5; many clients connecting at once would have
    // their connections dropped and retried a second later.
    ::listen(listeningSocket_, 1024);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string address(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  bool stopping() const { return stopping_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  socket_t listeningSocket_ = -1;
  std::atomic<bool> stopping_{false};
};

// A loopback port that was free a moment ago and has no listener now: connecting is refused.
inline int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The contents of a file, or empty text when it cannot be read.
inline std::string readFileText(const std::string& path) { return platform::readFile(path).valueOr(""); }

// A saved preview page of the shared fixtures (e.g. "group-2023.html").
inline std::string telegramFixture(const std::string& name) {
  return readFileText(std::string(WRENFOLD_FIXTURE_DIR) + "/telegram/" + name);
}

}  // namespace testsupport
