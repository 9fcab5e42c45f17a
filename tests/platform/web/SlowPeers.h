#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Peers on 127.0.0.1 that make a reader wait: for tests and benchmarks of read deadlines.
namespace testsupport {

namespace slowpeers {

// A TCP socket listening on 127.0.0.1 at a free port with `backlog`; -1 on failure.
inline int listenOnLoopback(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace slowpeers

// Answers every connection with `response` written a few bytes at a time with a pause between,
// headers included, then keeps the connection open until the client leaves. An empty response
// is a peer that accepts and then says nothing at all (an https client waits there for its
// handshake). The destructor closes every connection and joins every thread within a pause.
class DripServer {
 public:
  DripServer(std::string response, size_t bytesPerStep, std::chrono::milliseconds pause)
      : response_(std::move(response)), bytesPerStep_(bytesPerStep ? bytesPerStep : 1), pause_(pause) {
    listener_ = slowpeers::listenOnLoopback(64, port_);
    if (listener_ >= 0) acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~DripServer() {
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    if (listener_ >= 0) ::close(listener_);
    std::lock_guard lock(mutex_);
    for (std::thread& connection : connections_) connection.join();
  }
  DripServer(const DripServer&) = delete;
  DripServer& operator=(const DripServer&) = delete;

  int port() const { return port_; }
  // `scheme` + "://127.0.0.1:<port>" + `path`.
  std::string address(std::string_view path, std::string_view scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  // Connections accepted so far.
  int accepted() const { return accepted_; }

 private:
  void acceptLoop() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++accepted_;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] { drip(fd); });
    }
  }

  // Waits `pause_` in short slices; false once the server stops or the client has left.
  bool wait(int fd) const {
    const auto until = std::chrono::steady_clock::now() + pause_;
    while (std::chrono::steady_clock::now() < until) {
      if (stopping_) return false;
      pollfd peer{fd, POLLRDHUP, 0};
      if (::poll(&peer, 1, 10) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
    }
    return !stopping_;
  }

  void drip(int fd) {
    size_t sent = 0;
    while (sent < response_.size()) {
      const size_t step = std::min(bytesPerStep_, response_.size() - sent);
      if (::send(fd, response_.data() + sent, step, MSG_NOSIGNAL) != static_cast<ssize_t>(step)) break;
      sent += step;
      if (!wait(fd)) break;
    }
    while (wait(fd)) {
    }
    ::close(fd);
  }

  const std::string response_;
  const size_t bytesPerStep_;
  const std::chrono::milliseconds pause_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

// A listener that never accepts and whose queue of finished handshakes is already full, so the
// kernel drops further connection requests and a connecting client waits for an answer that
// never comes: the connection phase itself stalls.
class UnansweringListener {
 public:
  UnansweringListener() {
    listener_ = slowpeers::listenOnLoopback(0, port_);
    if (listener_ < 0) return;
    // A backlog of 0 holds one finished handshake; two make sure the queue is full.
    for (int i = 0; i < 2; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(port_));
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~UnansweringListener() {
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }
  UnansweringListener(const UnansweringListener&) = delete;
  UnansweringListener& operator=(const UnansweringListener&) = delete;

  std::string address(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

// An HTTP/1.1 answer with status 200, a length and `body`, as one text.
inline std::string okResponse(std::string_view body, std::string_view type = "text/html; charset=utf-8") {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

}  // namespace testsupport
