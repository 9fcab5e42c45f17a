#include "service/api/ApiRequest.h"

#include "platform/web/Url.h"

namespace service::api {

namespace json = platform::json;

namespace {
template <typename Pairs>
std::optional<std::string_view> firstOf(const Pairs& pairs, std::string_view name) {
  for (const auto& [key, value] : pairs) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string_view> ApiRequest::parameter(std::string_view name) const { return firstOf(query, name); }
std::optional<std::string_view> ApiRequest::header(std::string_view name) const { return firstOf(headers, name); }

std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string piece(query.substr(0, amp));
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    for (char& c : piece) {
      if (c == '+') c = ' ';
    }
    const size_t eq = piece.find('=');
    auto name = platform::web::percentDecode(std::string_view(piece).substr(0, eq));
    auto value = eq == std::string::npos ? std::optional<std::string>("")
                                         : platform::web::percentDecode(std::string_view(piece).substr(eq + 1));
    if (!name || !value) return std::nullopt;
    pairs.emplace_back(std::move(*name), std::move(*value));
  }
  return pairs;
}

ApiAnswer ApiAnswer::json(int status, const json::Value& value) {
  return shared(status, std::make_shared<const std::string>(json::serialize(value).value_or("null")),
                "application/json; charset=utf-8");
}

ApiAnswer ApiAnswer::shared(int status, std::shared_ptr<const std::string> body, std::string contentType) {
  ApiAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.contentType = std::move(contentType);
  return answer;
}

ApiAnswer ApiAnswer::error(int status, const std::string& message) {
  return json(status, json::Value::object({{"error", json::Value::string(message)}}));
}

ApiAnswer ApiAnswer::googleError(int status, const std::string& message, const std::string& code) {
  return json(status, json::Value::object({{"error", json::Value::object({
                                                         {"code", json::Value::integer(status)},
                                                         {"message", json::Value::string(message)},
                                                         {"status", json::Value::string(code)},
                                                     })}}));
}

ApiAnswer ApiAnswer::empty(int status) {
  ApiAnswer answer;
  answer.status = status;
  return answer;
}

}  // namespace service::api
