#include "service/http/DirectoryHttpService.h"

#include <cctype>
#include <mutex>

#include "service/api/Caller.h"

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

// A push stream as the hub sees it. Its stream arrives after it is registered (opening a
// stream may end it at once, and the hub must be able to forget it then).
class StreamSubscriber : public push::PushSubscriber {
 public:
  bool send(const std::string& event) override {
    std::lock_guard lock(mutex_);
    if (!stream_) return true;
    return stream_->send(event);
  }
  void attach(std::shared_ptr<net::ResponseStream> stream) {
    std::lock_guard lock(mutex_);
    stream_ = std::move(stream);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<net::ResponseStream> stream_;
};

}  // namespace

net::HeadVerdict DirectoryHttpService::inspect(const net::HttpRequestHead& head) {
  const Route route = routeOf(head.path);
  if (route == Route::unknown) return net::HeadVerdict::refuse(toHttp(ApiAnswer::error(404, "Not found")));
  net::RequestLimits limits;
  limits.maxBodyBytes = bodyLimit(route);
  if (head.contentLength && *head.contentLength > limits.maxBodyBytes) {
    ApiAnswer refused = ApiAnswer::error(
        413, "The body is larger than this route takes (" + std::to_string(limits.maxBodyBytes) + " bytes)");
    net::HttpResponse response = toHttp(refused);
    response.closeConnection = true;
    return net::HeadVerdict::refuse(std::move(response));
  }
  if (route == Route::import) limits.answerDeadline = std::chrono::minutes(10);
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
  if (routeOf(call.path) == Route::pushStream) return openPushStream(call, std::move(responder));
  service_.handle(std::move(call), [responder](ApiAnswer answer) { responder.send(toHttp(answer)); });
}

void DirectoryHttpService::openPushStream(const ApiRequest& request, net::Responder responder) {
  if (request.method != "GET") return responder.send(toHttp(ApiAnswer::error(405, "The push stream takes GET")));
  const api::Caller caller = api::identifyCaller(request, service_.context().tokens, request.parameter("auth"));
  if (caller.kind == api::Caller::Kind::refused) return responder.send(toHttp(ApiAnswer::error(401, caller.refusal)));
  if (caller.kind != api::Caller::Kind::device) {
    return responder.send(toHttp(ApiAnswer::error(401, "Sign in first: the stream takes auth=ID_TOKEN")));
  }
  const std::string topic(request.parameter("topic").value_or(""));
  if (topic.empty()) return responder.send(toHttp(ApiAnswer::error(400, "The stream takes topic=NAME")));

  push::PushHub& hub = service_.context().pushes;
  auto subscriber = std::make_shared<StreamSubscriber>();
  const uint64_t ticket = hub.add(topic, subscriber);
  net::StreamOptions options;
  options.fields.set("Content-Type", "text/event-stream");
  options.fields.set("Cache-Control", "no-cache");
  options.heartbeat = ": keep-alive\n\n";
  options.onClosed = [&hub, ticket] { hub.remove(ticket); };
  auto stream = responder.stream(std::move(options));
  if (!stream || !stream->isOpen()) {
    hub.remove(ticket);
    return;
  }
  stream->send(": open\n\n");
  subscriber->attach(std::move(stream));
}

}  // namespace service::http
