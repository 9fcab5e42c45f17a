#include "service/http/DirectoryHttpService.h"

#include <algorithm>
#include <cctype>

#include "service/api/WriteBounds.h"
#include "service/http/PushStreamRoute.h"

namespace service::http {

namespace net = platform::net;
using api::ApiAnswer;
using api::ApiRequest;

namespace {

net::HttpResponse toHttp(const ApiAnswer& answer) {
  net::HttpResponse response;
  response.status = answer.status;
  if (answer.body) response = net::HttpResponse::withShared(answer.status, answer.body, answer.contentType);
  for (const auto& [name, value] : answer.headers) response.fields.set(name, value);
  return response;
}

// A write to the tree by anyone but the operator (who presents `Authorization: Bearer`; one
// who only claims to be is refused once its body is read, within the larger limit).
bool isDeviceWrite(const net::HttpRequestHead& head) {
  if (head.method != "PUT" && head.method != "PATCH" && head.method != "DELETE") return false;
  const auto authorization = head.fields.first("Authorization");
  return !authorization || !authorization->starts_with("Bearer ");
}

}  // namespace

net::HeadVerdict DirectoryHttpService::inspect(const net::HttpRequestHead& head) {
  const Route route = routeOf(head.path);
  if (route == Route::unknown) return net::HeadVerdict::refuse(toHttp(ApiAnswer::error(404, "Not found")));
  net::RequestLimits limits;
  limits.maxBodyBytes = bodyLimit(route);
  const bool deviceWrite = route == Route::database && isDeviceWrite(head);
  if (deviceWrite) limits.maxBodyBytes = api::kMaxDeviceWriteBytes;
  if (head.contentLength && *head.contentLength > limits.maxBodyBytes) {
    const std::string bound = std::to_string(limits.maxBodyBytes);
    ApiAnswer refused =
        ApiAnswer::error(413, deviceWrite ? "A device's write carries at most " + bound + " bytes"
                                          : "The body is larger than this route takes (" + bound + " bytes)");
    net::HttpResponse response = toHttp(refused);
    response.closeConnection = true;
    return net::HeadVerdict::refuse(std::move(response));
  }
  // The service answers 503 itself at its own deadline and stops the request's database work;
  // the server's answer comes a little later, only for an answer that never came.
  constexpr auto kServerMargin = std::chrono::seconds(2);
  limits.answerDeadline =
      (route == Route::import ? kImportAnswerDeadline : service_.context().limits.answerDeadline) + kServerMargin;
  return net::HeadVerdict::accept(limits);
}

net::HttpResponse DirectoryHttpService::refusal(int status, std::string_view reason) {
  return toHttp(ApiAnswer::error(status, std::string(reason)));
}

void DirectoryHttpService::handle(net::HttpRequest request, net::Responder responder) {
  ApiRequest call;
  call.method = std::move(request.head.method);
  call.path = std::move(request.head.path);
  auto query = api::parseQuery(request.head.query);
  if (!query) return responder.send(toHttp(ApiAnswer::error(400, "The query is malformed")));
  call.query = std::move(*query);
  for (const auto& [name, value] : request.head.fields.all()) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    call.headers.emplace_back(std::move(lower), value);
  }
  call.body = std::move(request.body);
  call.clientAddress = std::move(request.head.clientAddress);
  if (routeOf(call.path) == Route::pushStream) return openPushStream(call, service_, std::move(responder));
  service_.handle(std::move(call), [responder](ApiAnswer answer) { responder.send(toHttp(answer)); });
}

}  // namespace service::http
