#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service::client {

// One answer of the service: its status, headers and body, or why there was none (status 0).
struct Reply {
  long status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // the final answer's, names as sent
  std::string transportError;

  // The value of the header `name` (in any case); several such headers are joined with ", ".
  // None when the answer has none.
  std::optional<std::string> header(std::string_view name) const;

  // The message of an error answer ({"error": "…"} or {"error": {"message": "…"}}), else the
  // transport error, else the body; at most kMostMessageBytes of it (cut between characters,
  // "…" added). Raw text of the service's: quote it before showing it.
  std::string errorMessage() const;
};

inline constexpr size_t kMostMessageBytes = 1000;

// The operator's side of a directory service: requests with Authorization: Bearer TOKEN to
// the service at `baseUrl` ("http://host:port"), over libcurl. Blocking; one thread at a time.
class OperatorClient {
 public:
  // The largest answer taken by default (a whole directory's export).
  static constexpr size_t kMostAnswerBytes = size_t{256} << 20;

  OperatorClient(std::string baseUrl, std::string token, size_t mostAnswerBytes = kMostAnswerBytes);

  // `target` is the path and query ("/channelRequest.json"). An answer whose body is larger
  // than the client takes, or whose headers are larger than libcurl takes, is no answer: status
  // 0 with the reason in transportError. The token is sent only in the Authorization header,
  // never in the address.
  Reply call(std::string_view method, std::string_view target, std::string_view body = {},
             std::string_view contentType = "application/json") const;

 private:
  std::string baseUrl_;
  std::string token_;
  size_t mostAnswerBytes_;
};

}  // namespace service::client
