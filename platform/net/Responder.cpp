#include "platform/net/Responder.h"

namespace platform::net {

void Responder::send(HttpResponse response) const { sink_->answer(std::move(response)); }

std::shared_ptr<ResponseStream> Responder::stream(StreamOptions options) const {
  return sink_->openStream(std::move(options));
}

}  // namespace platform::net
