#pragma once

#include <string>
#include <string_view>

namespace service::client {

// One answer of the service: its status and body, or why there was none (status 0).
struct Reply {
  long status = 0;
  std::string body;
  std::string transportError;

  // The message of an error answer ({"error": "…"} or {"error": {"message": "…"}}), else the
  // transport error, else the body.
  std::string errorMessage() const;
};

// The operator's side of a directory service: requests with Authorization: Bearer TOKEN to
// the service at `baseUrl` ("http://host:port"), over libcurl. Blocking; one thread at a time.
class OperatorClient {
 public:
  OperatorClient(std::string baseUrl, std::string token);

  // `target` is the path and query ("/channelRequest.json").
  Reply call(std::string_view method, std::string_view target, std::string_view body = {},
             std::string_view contentType = "application/json") const;

 private:
  std::string baseUrl_;
  std::string token_;
};

}  // namespace service::client
