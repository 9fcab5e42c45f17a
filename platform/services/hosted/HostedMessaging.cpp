#include "platform/services/hosted/HostedMessaging.h"

#include <algorithm>
#include <charconv>

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Uuid.h"
#include "platform/services/hosted/RestForms.h"
#include "platform/services/hosted/RetryAfter.h"

namespace platform::services {
namespace {

// An event id of decimal digits that fits 64 bits; none for any other id.
std::optional<uint64_t> numericId(const std::string& id) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
  if (id.empty() || error != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return value;
}

}  // namespace

HostedMessaging::~HostedMessaging() {
  for (auto& [name, topic] : topics_) {
    if (topic.stream) topic.stream->close();
    for (auto& completion : topic.subscribed) {
      MainQueue::shared().post([completion = std::move(completion)] { completion(ServiceError{"messaging was closed"}); });
    }
  }
}

void HostedMessaging::start() {
  MainQueue::shared().post([delegate = delegate_, token = std::optional<std::string>(makeUuid())] {
    if (auto strong = delegate.lock()) strong->didReceiveRegistrationToken(token);
  });
}

void HostedMessaging::subscribe(const std::string& topic, std::function<void(std::optional<ServiceError>)> completion) {
  if (!session_->settings().pushStreamUrl) {
    if (!unavailableNoted_) {
      unavailableNoted_ = true;
      DebugLog::write("Pushes are unavailable: the service offers no push stream");
    }
    MainQueue::shared().post([completion = std::move(completion)] {
      completion(ServiceError{"pushes are unavailable: the service offers no push stream"});
    });
    return;
  }
  TopicStream& stream = topics_[topic];
  if (stream.open) {
    MainQueue::shared().post([completion = std::move(completion)] { completion(std::nullopt); });
    return;
  }
  stream.subscribed.push_back(std::move(completion));
  if (!stream.connecting) connect(topic);
}

bool HostedMessaging::isStreaming(const std::string& topic) const {
  const auto found = topics_.find(topic);
  return found != topics_.end() && found->second.open;
}

int HostedMessaging::openings(const std::string& topic) const {
  const auto found = topics_.find(topic);
  return found == topics_.end() ? 0 : found->second.openings;
}

void HostedMessaging::answerSubscriptions(TopicStream& topic, const std::optional<ServiceError>& error) {
  auto subscribed = std::move(topic.subscribed);
  topic.subscribed.clear();
  for (auto& completion : subscribed) completion(error);
}

void HostedMessaging::connect(const std::string& name) {
  TopicStream& topic = topics_[name];
  topic.connecting = true;
  session_->withToken(bindWeak(&HostedMessaging::openStream, this, name));
}

void HostedMessaging::openStream(const std::string& name, std::optional<std::string> token,
                                 std::optional<ServiceError> error) {
  if (!token) {
    HttpAnswer failed;
    failed.failure = error ? error->message : "not signed in";
    ended(name, failed);
    return;
  }
  TopicStream& topic = topics_[name];
  topic.token = *token;
  if (!topic.parser) {
    topic.parser = std::make_unique<EventStreamParser>(bindWeak(&HostedMessaging::received, this, name));
  }
  topic.parser->restart();
  const std::string lastId = topic.lastNumericId ? std::to_string(*topic.lastNumericId) : topic.parser->lastEventId();
  topic.stream =
      session_->transport()->openStream(rest::pushStream(*session_->settings().pushStreamUrl, name, *token, lastId),
                                        bindWeak(&HostedMessaging::opened, this, name),
                                        bindWeak(
                                            [name](HostedMessaging& self, std::string piece) {
                                              TopicStream& topic = self.topics_[name];
                                              if (topic.parser) topic.parser->feed(piece);
                                            },
                                            this),
                                        bindWeak(&HostedMessaging::ended, this, name));
}

void HostedMessaging::opened(const std::string& name) {
  TopicStream& topic = topics_[name];
  topic.open = true;
  topic.connecting = false;
  topic.nextDelay = kFirstRetrySeconds;
  topic.openedAt = MainQueue::shared().monotonicNow();
  ++topic.openings;
  answerSubscriptions(topic, std::nullopt);
}

void HostedMessaging::ended(const std::string& name, const HttpAnswer& answer) {
  TopicStream& topic = topics_[name];
  const bool wasOpen = topic.open;
  topic.open = false;
  topic.stream.reset();
  topic.connecting = true;
  if (answer.failure.empty() && answer.status == 401) session_->tokenRefused(topic.token);
  // The service ends a stream normally once the ID token it was opened with expires: it is
  // opened again at once, with a fresh token. A stream that lasted less than the first retry's
  // delay is not, so that a service that ends streams as soon as they open meets the backoff.
  const bool tokenRanOut = answer.ok() && wasOpen &&
                           MainQueue::shared().monotonicNow() - topic.openedAt >= Seconds(kFirstRetrySeconds) &&
                           !session_->isFresh(topic.token);
  if (tokenRanOut) {
    DebugLog::write("Push stream: its token expired; opening it again:", name);
    MainQueue::shared().post(bindWeak(&HostedMessaging::connect, this, name));
    return;
  }
  const std::string why = answer.failure.empty() && !answer.ok() ? answer.describe()
                          : answer.failure.empty()               ? std::string("the service ended the stream")
                                                                 : answer.failure;
  DebugLog::write("Push stream lost:", name, why);
  answerSubscriptions(topic, ServiceError{"the push stream could not be opened: " + why});
  double delay = topic.nextDelay;
  topic.nextDelay = std::min(topic.nextDelay * 2, kLongestRetrySeconds);
  // A service with too many streams says when to come back: not before.
  if (answer.failure.empty() && answer.status == 429) {
    if (const auto wait = retryAfterSeconds(answer.retryAfter, MainQueue::shared().now())) delay = std::max(delay, *wait);
  }
  MainQueue::shared().postAfter(delay, bindWeak(&HostedMessaging::connect, this, name));
}

void HostedMessaging::received(const std::string& name, const StreamEvent& event) {
  TopicStream& topic = topics_[name];
  // Event ids are increasing numbers: one not above the last received is a replay of an event
  // delivered already (the service replays from the id the stream was opened with).
  if (const auto id = event.ownId ? numericId(event.id) : std::nullopt) {
    if (topic.lastNumericId && *id <= *topic.lastNumericId) return;
    topic.lastNumericId = *id;
  }
  if (event.event != "push") return;
  const auto parsed = json::parse(event.data);
  if (!parsed.ok() || !parsed.value().asObject()) {
    DebugLog::write("Push stream: a push that is no JSON object was dropped");
    return;
  }
  const json::Value& value = parsed.value();
  PushMessage message;
  if (const std::string* title = value.findString("title")) message.title = *title;
  if (const std::string* body = value.findString("body")) message.body = *body;
  if (const json::Value* data = value.find("data"); data && data->asObject()) message.data = *data->asObject();
  if (handler_) handler_(message);
}

}  // namespace platform::services
