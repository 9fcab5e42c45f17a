#include "platform/net/HttpResponse.h"

namespace platform::net {

HttpResponse HttpResponse::withBody(int status, std::string bytes, std::string contentType) {
  return withShared(status, std::make_shared<const std::string>(std::move(bytes)), std::move(contentType));
}

HttpResponse HttpResponse::withShared(int status, std::shared_ptr<const std::string> bytes, std::string contentType) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(bytes);
  response.fields.set("Content-Type", std::move(contentType));
  return response;
}

uint64_t HttpResponse::bodySize() const {
  if (file) return file->length;
  return body ? body->size() : 0;
}

}  // namespace platform::net
