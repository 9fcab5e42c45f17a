#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/net/HttpService.h"

namespace nettest {

namespace net = platform::net;
using namespace std::chrono_literals;

// A service whose answers each test chooses; by default it accepts bodies up to 1 KiB and
// answers "<method> <path> <body>" at once. Its refusals read "refused: <reason>".
class FakeHttpService : public net::HttpService {
 public:
  std::function<net::HeadVerdict(const net::HttpRequestHead&)> onInspect = [](const net::HttpRequestHead&) {
    return net::HeadVerdict::accept({1024, 10s});
  };
  std::function<void(net::HttpRequest, net::Responder)> onHandle = [](net::HttpRequest request, net::Responder responder) {
    responder.send(
        net::HttpResponse::withBody(200, request.head.method + " " + request.head.path + " " + request.body, "text/plain"));
  };

  net::HeadVerdict inspect(const net::HttpRequestHead& head) override { return onInspect(head); }
  void handle(net::HttpRequest request, net::Responder responder) override { onHandle(std::move(request), responder); }
  net::HttpResponse refusal(int status, std::string_view reason) override {
    return net::HttpResponse::withBody(status, "refused: " + std::string(reason), "text/plain");
  }
};

}  // namespace nettest
