#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// One HTTP request over a plain socket from a chosen loopback address (127.0.0.2 is another
// client than 127.0.0.1), its answer read as it comes: for streams, and for counting
// connections. Single-threaded; every wait is bounded.
class RawHttpStream {
 public:
  RawHttpStream(int port, const std::string& target, const std::vector<std::string>& headers = {},
                const std::string& from = "127.0.0.1") {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(socket_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
      ended_ = true;
      return;
    }
    if (target.empty()) return;  // a connection that sends nothing
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& header : headers) request += header + "\r\n";
    request += "\r\n";
    if (::send(socket_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      ended_ = true;
    }
  }
  ~RawHttpStream() {
    if (socket_ >= 0) ::close(socket_);
  }
  RawHttpStream(const RawHttpStream&) = delete;
  RawHttpStream& operator=(const RawHttpStream&) = delete;

  // The answer's status, once its head is in (0: none within `timeout`).
  int status(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (!waitFor("\r\n\r\n", timeout)) return 0;
    return received_.starts_with("HTTP/1.1 ") ? std::atoi(received_.c_str() + 9) : 0;
  }
  // Whether `text` has arrived within `timeout`.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received_.find(text) == std::string::npos) {
      if (!readSome(deadline)) return false;
    }
    return true;
  }
  // Whether the server closed the connection within `timeout`.
  bool waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended_) {
      if (!readSome(deadline)) return ended_;
    }
    return true;
  }
  // Reads what has arrived, without waiting.
  const std::string& received() {
    readSome(std::chrono::steady_clock::now());
    return received_;
  }
  // A chunked answer that ended as it should (its last chunk), not cut off.
  bool endedNormally() const { return ended_ && received_.ends_with("\r\n0\r\n\r\n"); }
  size_t count(const std::string& text) {
    received();
    size_t found = 0;
    for (size_t at = received_.find(text); at != std::string::npos; at = received_.find(text, at + text.size())) ++found;
    return found;
  }

 private:
  // Reads once, waiting until `deadline` at most; false when nothing came (or the end did).
  bool readSome(std::chrono::steady_clock::time_point deadline) {
    if (ended_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{socket_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) return false;
    char buffer[8192];
    const ssize_t got = ::recv(socket_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    received_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int socket_ = -1;
  std::string received_;
  bool ended_ = false;
};

}  // namespace testsupport
