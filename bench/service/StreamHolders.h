#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Holds `tokens.size()` push streams open on the service at `host`:`port` (one per token), in
// this process, on one thread (non-blocking sockets and epoll). Writes "ready N" on standard
// output once N streams have answered, then, once every stream has received a push event,
// "last NANOSECONDS" (CLOCK_MONOTONIC, comparable across processes) and returns 0. Gives up
// `timeoutSeconds` after opening began, or after all were open, writing "missed N".
int holdStreams(const std::string& host, int port, const std::vector<std::string>& tokens, int timeoutSeconds);

int64_t monotonicNanos();

}  // namespace bench
