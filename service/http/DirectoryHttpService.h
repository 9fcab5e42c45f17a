#pragma once

#include "platform/net/HttpService.h"
#include "service/DirectoryService.h"

namespace service::http {

// The directory service on the platform's asynchronous HTTP server: each request's head picks
// its route and body limit (256 KiB; a device's write to the tree api::kMaxDeviceWriteBytes;
// the operator's import 256 MiB), refused at once when it announces more; push streams are
// held by the server without a thread each (PushStreamRoute.h); everything else goes to the
// service's database workers and is answered from there. Each request carries the client's
// address as the server found it (the peer, or the client a trusted proxy named).
class DirectoryHttpService : public platform::net::HttpService {
 public:
  // `service` must outlive the server this is given to.
  explicit DirectoryHttpService(DirectoryService& service) : service_(service) {}

  platform::net::HeadVerdict inspect(const platform::net::HttpRequestHead& head) override;
  void handle(platform::net::HttpRequest request, platform::net::Responder responder) override;
  platform::net::HttpResponse refusal(int status, std::string_view reason) override;

 private:
  DirectoryService& service_;
};

}  // namespace service::http
