#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace testsupport {

// One answer read off a LoopbackSocket: its status, its head as sent and its body (whole when
// the head gave a Content-Length; empty for a chunked answer, which stays on the socket).
struct RawResponse {
  int status = 0;
  std::string head;
  std::string body;

  // The first value of the header `name` (any case), or "".
  std::string header(std::string_view name) const {
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
      const size_t end = head.find("\r\n", at + 2);
      const std::string_view line(head.data() + at + 2, (end == std::string::npos ? head.size() : end) - at - 2);
      const size_t colon = line.find(':');
      if (colon == name.size() && equalsIgnoringCase(line.substr(0, colon), name)) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return std::string(value);
      }
      at = end;
    }
    return {};
  }

 private:
  static bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
  }
};

// A TCP connection to a server on 127.0.0.1, spoken to byte by byte: for tests and
// benchmarks that behave as a hostile or broken client would (a head sent a byte at a time,
// a body never sent, a client that vanishes). Blocking, with a time limit on every wait; one
// thread at a time.
class LoopbackSocket {
 public:
  // `from`: the loopback address to connect from ("127.0.0.2"; any of 127.0.0.0/8), for
  // tests that need several clients; none is the system's choice.
  explicit LoopbackSocket(uint16_t port, const char* from = nullptr) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (fd_ >= 0 && from && (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
                             ::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0)) {
      ::close(fd_);
      fd_ = -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) {
      const int on = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
  }
  ~LoopbackSocket() { close(); }
  LoopbackSocket(LoopbackSocket&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), peerClosed_(other.peerClosed_), pending_(std::move(other.pending_)) {}
  LoopbackSocket& operator=(LoopbackSocket&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
      peerClosed_ = other.peerClosed_;
      pending_ = std::move(other.pending_);
    }
    return *this;
  }

  bool connected() const { return fd_ >= 0; }

  // Sends all of `bytes`, waiting at most `timeout` for room; false when the peer closed or
  // reset the connection, or gave no room in time.
  bool send(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!bytes.empty() && fd_ >= 0) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<size_t>(sent));
        continue;
      }
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      if (!waitFor(POLLOUT, deadline)) return false;
    }
    return fd_ >= 0;
  }

  // Reads until `done(received)` holds, the peer closes or `timeout` passes; everything
  // received (also kept for the next read when `done` was met). A read ends the wait with
  // what came when the peer closed; closed() then tells.
  std::string receiveUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fd_ >= 0 && !peerClosed_ && !done(pending_)) {
      if (!waitFor(POLLIN, deadline)) break;
      char buffer[16384];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        pending_.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        peerClosed_ = true;
      }
    }
    return pending_;
  }

  // Reads one answer: its head and, with a Content-Length, its body. None when no whole
  // answer came within `timeout`.
  std::optional<RawResponse> readResponse(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto left = [&] {
      return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        deadline - std::chrono::steady_clock::now()));
    };
    receiveUntil([](const std::string& got) { return got.find("\r\n\r\n") != std::string::npos; }, left());
    const size_t headEnd = pending_.find("\r\n\r\n");
    if (headEnd == std::string::npos || pending_.compare(0, 5, "HTTP/") != 0) return std::nullopt;
    RawResponse response;
    response.head = pending_.substr(0, headEnd);
    response.status = std::atoi(response.head.c_str() + response.head.find(' ') + 1);
    pending_.erase(0, headEnd + 4);
    const std::string length = response.header("Content-Length");
    if (!length.empty()) {
      const size_t size = std::strtoull(length.c_str(), nullptr, 10);
      receiveUntil([size](const std::string& got) { return got.size() >= size; }, left());
      if (pending_.size() < size) return std::nullopt;
      response.body = pending_.substr(0, size);
      pending_.erase(0, size);
    }
    return response;
  }

  // Whether the peer closed (or reset) the connection within `timeout`; what arrives before
  // is read and dropped.
  bool closedWithin(std::chrono::milliseconds timeout) {
    receiveUntil([](const std::string&) { return false; }, timeout);
    pending_.clear();
    return peerClosed_ || fd_ < 0;
  }

  // Whether something arrived or the peer closed within `timeout`, without reading it.
  bool answeredWithin(std::chrono::milliseconds timeout) {
    if (!pending_.empty() || peerClosed_) return true;
    return waitFor(POLLIN, std::chrono::steady_clock::now() + timeout);
  }

  // Ends the connection as a vanishing client does: at once, with a reset.
  void reset() {
    if (fd_ < 0) return;
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close();
  }

  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // Whether `events` came before `deadline`; what is ready already counts even past it.
  bool waitFor(short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd entry{fd_, events, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
      if (ready > 0) return true;
      if (ready == 0 || errno != EINTR) return false;
    }
  }

  int fd_ = -1;
  bool peerClosed_ = false;
  std::string pending_;
};

// A request's text with the Host header of 127.0.0.1:`port` and `extraHeaders` (each line
// ending in "\r\n"), a Content-Length when `body` is not empty, and the body.
inline std::string rawRequest(std::string_view method, std::string_view target, uint16_t port,
                              std::string_view extraHeaders = {}, std::string_view body = {}) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                     std::to_string(port) + "\r\n";
  text += extraHeaders;
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n";
  text += body;
  return text;
}

}  // namespace testsupport
