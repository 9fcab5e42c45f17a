#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/JsonValue.h"

namespace service::api {

// One request to the service, as its routes see it: independent of the HTTP server that
// carried it. Plain value.
struct ApiRequest {
  std::string method;  // "GET", "PATCH", …
  std::string path;    // percent escapes decoded: "/channels.json"
  std::vector<std::pair<std::string, std::string>> query;    // decoded, in the order sent
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  // Who sent it: the peer's address, or the client a trusted proxy named (see
  // platform::net::HttpRequestHead::clientAddress). Empty when not known (a call in a test).
  std::string clientAddress;

  // The first query parameter / header of that name (header names in lower case).
  std::optional<std::string_view> parameter(std::string_view name) const;
  std::optional<std::string_view> header(std::string_view name) const;
};

// The decoded name=value pairs of a query ("+" is a space); none when an escape is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view query);

// One answer. Plain value; the body is shared, never copied.
struct ApiAnswer {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::shared_ptr<const std::string> body;
  std::vector<std::pair<std::string, std::string>> headers;

  static ApiAnswer json(int status, const platform::json::Value& value);
  static ApiAnswer shared(int status, std::shared_ptr<const std::string> body, std::string contentType);
  // The database's form of an error: {"error": "message"}.
  static ApiAnswer error(int status, const std::string& message);
  // The sign-in and storage services' form: {"error": {"code": status, "message": …, "status": …}}.
  static ApiAnswer googleError(int status, const std::string& message, const std::string& code);
  static ApiAnswer empty(int status);
};

// Messages used by several routes.
inline constexpr const char* kPermissionDenied = "Permission denied";
inline constexpr const char* kUnavailable = "The database is unavailable; try again later";

}  // namespace service::api
