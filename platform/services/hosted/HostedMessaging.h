#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/services/hosted/EventStreamParser.h"
#include "platform/services/hosted/HostedSession.h"
#include "platform/services/messaging/Messaging.h"

namespace platform::services {

// Topic pushes over the service's push stream (server-sent events, event "push" with data
// {"title", "body", "data"}): subscribing to a topic opens its stream, which is kept open
// while the application runs. The stream is opened again with a fresh ID token (refreshed
// first when the one held is close to expiry) and "Last-Event-ID" naming the last event
// received, so that the service replays what was sent meanwhile:
// - at once when the service ended it normally because its ID token expired;
// - after any other end or a failed opening, after 1, 2, 4… up to 60 seconds (back to 1 once
//   a stream has opened), and never before the Retry-After of a 429.
// Event ids are increasing numbers: an event whose id is not above the last one received is a
// replay and is not delivered again. Where the service offers no push stream, the first
// subscription writes once to the debug log that pushes are unavailable, and every
// subscription completes with that error.
//
// Main thread; made with std::make_shared. A subscription completes once, on the main queue,
// when its stream's first attempt has opened (no error) or failed (the error; the stream is
// still tried again). Pushes reach the message handler on the main queue, in the order sent.
class HostedMessaging final : public Messaging, public std::enable_shared_from_this<HostedMessaging> {
 public:
  static constexpr double kFirstRetrySeconds = 1;
  static constexpr double kLongestRetrySeconds = 60;

  explicit HostedMessaging(std::shared_ptr<HostedSession> session) : session_(std::move(session)) {}
  // Closes the streams; subscriptions not yet answered get an error, on the main queue.
  ~HostedMessaging() override;

  void setDelegate(std::weak_ptr<MessagingDelegate> delegate) override { delegate_ = std::move(delegate); }
  void subscribe(const std::string& topic, std::function<void(std::optional<ServiceError>)> completion) override;
  void setMessageHandler(std::function<void(const PushMessage&)> handler) override { handler_ = std::move(handler); }
  // Issues a registration token, new for every launch.
  void start() override;

  // Whether the topic's stream is open now.
  bool isStreaming(const std::string& topic) const;
  // Streams opened so far (first openings and reopenings) for the topic.
  int openings(const std::string& topic) const;

 private:
  struct TopicStream {
    std::shared_ptr<HttpStream> stream;
    std::unique_ptr<EventStreamParser> parser;
    std::string token;  // the ID token the stream was opened with
    bool open = false;
    bool connecting = false;
    double nextDelay = kFirstRetrySeconds;
    MonotonicTime openedAt;
    std::optional<uint64_t> lastNumericId;  // the id of the last event received, when a number
    int openings = 0;
    std::vector<std::function<void(std::optional<ServiceError>)>> subscribed;
  };

  void connect(const std::string& topic);
  // Opens the topic's stream with the token withToken gave, or ends it when there is none.
  void openStream(const std::string& topic, std::optional<std::string> token, std::optional<ServiceError> error);
  void opened(const std::string& topic);
  void ended(const std::string& topic, const HttpAnswer& answer);
  void received(const std::string& topic, const StreamEvent& event);
  void answerSubscriptions(TopicStream& topic, const std::optional<ServiceError>& error);

  std::shared_ptr<HostedSession> session_;
  std::weak_ptr<MessagingDelegate> delegate_;
  std::function<void(const PushMessage&)> handler_;
  std::map<std::string, TopicStream> topics_;
  bool unavailableNoted_ = false;
};

}  // namespace platform::services
