#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/server/ShellToken.h"

namespace shell {

// What the guard decided about one request: let it through to `route` (the path after
// "/<token>/", "" for the page itself), or answer `status` with `message`.
struct GuardVerdict {
  int status = 200;  // 200: pass; anything else: answer with it and go no further
  std::string message;
  std::string route;
  // Set with status 308: where the request should go instead.
  std::string redirect;

  bool passed() const { return status == 200; }
};

// The checks every request meets before any route runs: the Host header must name the
// shell's own loopback address (so a page of another site that rebinds its name to
// 127.0.0.1 is turned away), an Origin header, when sent, must be the shell's own, and the
// path must start with the run's token. Plain value; any thread.
class RequestGuard {
 public:
  RequestGuard(ShellToken token, uint16_t port) : token_(std::move(token)), port_(port) {}

  // `path` as the request line gives it (percent escapes decoded is fine: the token is hex);
  // `host` and `origin` are the header values, none when the header is missing.
  GuardVerdict check(std::string_view path, std::optional<std::string_view> host,
                     std::optional<std::string_view> origin) const;

  // "http://127.0.0.1:<port>/<token>/": the address to open.
  std::string pageAddress() const;
  uint16_t port() const { return port_; }

 private:
  bool isOwnHost(std::string_view host) const;
  bool isOwnOrigin(std::string_view origin) const;

  ShellToken token_;
  uint16_t port_;
};

}  // namespace shell
