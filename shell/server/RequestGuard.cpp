#include "shell/server/RequestGuard.h"

#include "platform/net/HttpFields.h"

namespace shell {

using platform::net::equalsIgnoringCase;

bool RequestGuard::isOwnHost(std::string_view host) const {
  // "<name>:<port>", compared in place: no text is built from the request's.
  const std::string port = std::to_string(port_);
  for (std::string_view name : {"127.0.0.1", "localhost"}) {
    // With port 8080, "LOCALHOST:8080" passes because the name ignores case, while
    // "localhost:80800" fails on length and a bare "localhost" fails too.
    if (host.size() == name.size() + 1 + port.size() && equalsIgnoringCase(host.substr(0, name.size()), name) &&
        host[name.size()] == ':' && host.substr(name.size() + 1) == port) {
      return true;
    }
  }
  return false;
}

bool RequestGuard::isOwnOrigin(std::string_view origin) const {
  constexpr std::string_view kScheme = "http://";
  if (origin.size() <= kScheme.size() || !equalsIgnoringCase(origin.substr(0, kScheme.size()), kScheme)) return false;
  return isOwnHost(origin.substr(kScheme.size()));
}

GuardVerdict RequestGuard::check(std::string_view path, std::optional<std::string_view> host,
                                 std::optional<std::string_view> origin) const {
  if (!host) return {400, "a Host header is required", {}, {}};
  if (!isOwnHost(*host)) return {403, "this server answers only to its own loopback address", {}, {}};
  if (origin && !isOwnOrigin(*origin)) return {403, "requests from other sites are refused", {}, {}};

  // "/<token>" then "/" then the route. Anything else is unknown, whether the token is
  // missing, wrong or misplaced: the answer tells nothing about the token.
  const GuardVerdict unknown{404, "not found: open the address that wrenfold printed", {}, {}};
  if (path.empty() || path.front() != '/') return unknown;
  const std::string_view rest = path.substr(1);
  const size_t slash = rest.find('/');
  // With no further slash, substr to npos takes the whole rest as the candidate token.
  const std::string_view candidate = rest.substr(0, slash);
  if (!token_.matches(candidate)) return unknown;
  // A bare "/<token>" is redirected to "/<token>/". "/<token>/app.js" passes with route "app.js",
  // and "/<token>/" passes with route "".
  if (slash == std::string_view::npos) {
    std::string page = "/";
    page.append(token_.text()).append("/");
    return {308, "the page is at the address with a slash", {}, std::move(page)};
  }
  return {200, {}, std::string(rest.substr(slash + 1)), {}};
}

std::string RequestGuard::pageAddress() const {
  std::string address = "http://127.0.0.1:";
  address.append(std::to_string(port_)).append("/").append(token_.text()).append("/");
  return address;
}

}  // namespace shell
