#include "service/http/PushStreamRoute.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>

#include "service/api/Caller.h"
#include "service/push/KeptPushes.h"
#include "service/push/PushMessages.h"
#include "service/push/PushStream.h"

namespace service::http {

namespace net = platform::net;
using api::ApiAnswer;

namespace {

void answer(const net::Responder& responder, const ApiAnswer& answer) {
  net::HttpResponse response = net::HttpResponse::withShared(answer.status, answer.body, answer.contentType);
  for (const auto& [name, value] : answer.headers) response.fields.set(name, value);
  responder.send(std::move(response));
}

// The id of the last push a reconnecting device had; none when absent or not a whole number.
std::optional<int64_t> lastEventId(const api::ApiRequest& request) {
  const auto header = request.header("last-event-id");
  if (!header || header->empty() || header->size() > 18) return std::nullopt;
  int64_t id = 0;
  const auto [end, failure] = std::from_chars(header->data(), header->data() + header->size(), id);
  if (failure != std::errc() || end != header->data() + header->size() || id < 0) return std::nullopt;
  return id;
}

std::string topicList(const std::vector<std::string>& topics) {
  std::string list;
  for (const auto& topic : topics) list += (list.empty() ? "" : ", ") + topic;
  return list;
}

}  // namespace

void openPushStream(const api::ApiRequest& request, DirectoryService& service, net::Responder responder) {
  if (request.method != "GET") return answer(responder, ApiAnswer::error(405, "The push stream takes GET"));
  ServiceContext& context = service.context();
  const api::Caller caller = api::identifyCaller(request, context.tokens, request.parameter("auth"));
  if (caller.kind == api::Caller::Kind::refused) return answer(responder, ApiAnswer::error(401, caller.refusal));
  if (caller.kind != api::Caller::Kind::device) {
    return answer(responder, ApiAnswer::error(401, "Sign in first: the stream takes auth=ID_TOKEN"));
  }
  const std::string topic(request.parameter("topic").value_or(""));
  if (topic.empty()) return answer(responder, ApiAnswer::error(400, "The stream takes topic=NAME"));
  if (topic.size() > push::kMaxTopicBytes) {
    return answer(responder,
                  ApiAnswer::error(400, "A topic's name is at most " + std::to_string(push::kMaxTopicBytes) + " bytes"));
  }
  const auto& topics = context.limits.pushTopics;
  if (std::find(topics.begin(), topics.end(), topic) == topics.end()) {
    return answer(responder, ApiAnswer::error(400, "No such topic; the topics are: " + topicList(topics)));
  }

  const auto afterId = lastEventId(request);
  const auto wallNow = std::chrono::system_clock::now().time_since_epoch();
  const auto tokenLeft = std::chrono::seconds(caller.tokenExpiresAt) - wallNow;
  push::StreamTerms terms{topic, caller.uid, request.clientAddress, push::PushHub::Clock::now() + tokenLeft};
  const push::StreamBounds bounds{context.limits.streamsPerAccount, context.limits.streamsPerAddress};
  auto stream =
      std::make_shared<push::PushStream>(afterId ? push::PushStream::Start::afterReplay : push::PushStream::Start::live);
  push::PushHub& hub = context.pushes;
  const auto ticket = hub.add(std::move(terms), stream, bounds);
  if (!ticket.ok()) {
    ApiAnswer refused = ApiAnswer::error(429, "Too many push streams from this address; try again later");
    refused.headers.emplace_back("Retry-After", std::to_string(kStreamRetrySeconds));
    return answer(responder, refused);
  }

  net::StreamOptions options;
  options.fields.set("Content-Type", "text/event-stream");
  options.fields.set("Cache-Control", "no-cache");
  options.heartbeat = ": keep-alive\n\n";
  options.onClosed = [&hub, ticket = ticket.value()] { hub.remove(ticket); };
  auto answerStream = responder.stream(std::move(options));
  if (!answerStream) {
    hub.remove(ticket.value());
    return;
  }
  stream->attach(std::move(answerStream));
  if (!afterId) return;
  const size_t limit = context.limits.replayPushes;
  const std::chrono::seconds maxAge = context.limits.replayAge;
  const bool posted = service.runOnWorker([stream, topic, after = *afterId, limit, maxAge](pg::PgConnection* db) {
    if (!db) return stream->replayed(platform::unavailable(api::kUnavailable));
    stream->replayed(push::readReplay(*db, topic, after, limit, maxAge));
  });
  if (!posted) stream->replayed(platform::unavailable("the service is busy"));
}

}  // namespace service::http
