#include "bench/service/StreamHolders.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstring>

namespace bench {

int64_t monotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

namespace {
struct Stream {
  int fd = -1;
  std::string request;
  size_t sent = 0;
  std::string received;
  bool answered = false;
  bool pushed = false;
};
}  // namespace

int holdStreams(const std::string& host, int port, const std::vector<std::string>& tokens, int timeoutSeconds) {
  const int poller = epoll_create1(0);
  std::vector<Stream> streams(tokens.size());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  // Opens (or opens again) stream `i`: a connection refused or closed before the stream
  // answered is tried again.
  auto open = [&](size_t i) {
    Stream& stream = streams[i];
    if (stream.fd >= 0) close(stream.fd);
    stream.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    stream.request = "GET /v1/push/stream?topic=all&auth=" + tokens[i] + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    stream.sent = 0;
    stream.received.clear();
    connect(stream.fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT;
    event.data.u64 = i;
    epoll_ctl(poller, EPOLL_CTL_ADD, stream.fd, &event);
  };
  for (size_t i = 0; i < tokens.size(); ++i) open(i);
  size_t reopened = 0, lost = 0;
  size_t answered = 0, pushed = 0;
  int64_t last = 0;
  bool announced = false;
  int64_t deadline = monotonicNanos() + static_cast<int64_t>(timeoutSeconds) * 1000000000;
  std::vector<epoll_event> events(1024);
  char buffer[8192];
  while (pushed < streams.size() && monotonicNanos() < deadline) {
    const int ready = epoll_wait(poller, events.data(), static_cast<int>(events.size()), 100);
    for (int e = 0; e < ready; ++e) {
      Stream& stream = streams[events[e].data.u64];
      if ((events[e].events & EPOLLOUT) && stream.sent < stream.request.size()) {
        const ssize_t wrote = write(stream.fd, stream.request.data() + stream.sent, stream.request.size() - stream.sent);
        if (wrote > 0) stream.sent += static_cast<size_t>(wrote);
        if (stream.sent == stream.request.size()) {
          epoll_event event{};
          event.events = EPOLLIN;
          event.data.u64 = events[e].data.u64;
          epoll_ctl(poller, EPOLL_CTL_MOD, stream.fd, &event);
        }
      }
      if (!(events[e].events & EPOLLIN)) continue;
      ssize_t got;
      while ((got = read(stream.fd, buffer, sizeof buffer)) > 0) stream.received.append(buffer, static_cast<size_t>(got));
      const bool closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
      if (closed && !stream.answered) {
        ++reopened;
        open(events[e].data.u64);
        continue;
      }
      if (closed && !stream.pushed) {
        ++lost;
        epoll_ctl(poller, EPOLL_CTL_DEL, stream.fd, nullptr);
      }
      if (!stream.answered && stream.received.find(": open") != std::string::npos) {
        stream.answered = true;
        ++answered;
      }
      if (!stream.pushed && stream.received.find("event: push") != std::string::npos) {
        stream.pushed = true;
        ++pushed;
        last = monotonicNanos();
        stream.received.clear();
      }
      if (stream.received.size() > 65536) stream.received.erase(0, stream.received.size() - 1024);
    }
    if (!announced && answered == streams.size()) {
      std::printf("ready %zu\n", answered);
      std::fflush(stdout);
      announced = true;
      // From now on the push is awaited.
      deadline = monotonicNanos() + static_cast<int64_t>(timeoutSeconds) * 1000000000;
    }
  }
  if (!announced) std::printf("ready %zu\n", answered);
  if (reopened || lost) std::fprintf(stderr, "streams opened again: %zu; lost after opening: %zu\n", reopened, lost);
  if (pushed == streams.size()) {
    std::printf("last %lld\n", static_cast<long long>(last));
  } else {
    std::printf("missed %zu\n", streams.size() - pushed);
  }
  std::fflush(stdout);
  for (auto& stream : streams) close(stream.fd);
  close(poller);
  return pushed == streams.size() ? 0 : 1;
}

}  // namespace bench
