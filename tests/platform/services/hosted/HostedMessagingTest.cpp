// Pushes over the service's push stream: kept open, opened again after a loss, and absent
// where the service offers none.
#include <gtest/gtest.h>

#include "platform/services/hosted/HostedMessaging.h"

#include <chrono>
#include <string>
#include <vector>
#include "tests/platform/services/hosted/HostedFixture.h"

namespace platform::services {
namespace {

class HostedMessagingTest : public testsupport::HostedFixture {
 protected:
  // How many times the log says a stream was lost.
  size_t losses() const {
    size_t count = 0;
    for (const std::string& line : log()) count += line.find("Push stream lost") != std::string::npos;
    return count;
  }
};

TEST_F(HostedMessagingTest, ASubscribedTopicsPushesReachTheHandler) {
  std::vector<PushMessage> received;
  hosted_.messaging->setMessageHandler([&](const PushMessage& message) { received.push_back(message); });
  std::optional<std::optional<ServiceError>> subscribed;
  hosted_.messaging->subscribe("all", [&](auto error) { subscribed = error; });
  waitFor([&] { return subscribed.has_value(); });
  EXPECT_FALSE(subscribed->has_value());
  EXPECT_TRUE(hosted_.messaging->isStreaming("all"));

  service_.push(1, R"({"title":"Hello","body":"World","data":{"gcm.message_id":"1"}})");
  service_.push(2, "not json");
  service_.push(3, R"({"title":"Again","body":"","data":{"gcm.message_id":"3"}})");
  waitFor([&] { return received.size() == 2; });
  EXPECT_EQ(received[0].title, "Hello");
  EXPECT_EQ(received[0].body, "World");
  ASSERT_TRUE(received[0].data.findString("gcm.message_id"));
  EXPECT_EQ(*received[0].data.findString("gcm.message_id"), "1");
  EXPECT_EQ(received[1].title, "Again");
}

TEST_F(HostedMessagingTest, ALostStreamIsOpenedAgainWithBackoffAndResumesFromTheLastEvent) {
  std::vector<std::string> titles;
  hosted_.messaging->setMessageHandler([&](const PushMessage& message) { titles.push_back(message.title); });
  bool subscribed = false;
  hosted_.messaging->subscribe("all", [&](auto) { subscribed = true; });
  waitFor([&] { return subscribed && hosted_.messaging->isStreaming("all"); });
  service_.push(41, R"({"title":"before"})");
  waitFor([&] { return titles.size() == 1; });

  // The service goes away for a while: the first retry (after a second) fails, the next
  // waits twice as long.
  service_.failNext("/v1/push/stream", 503, R"({"error":"Service Unavailable"})");
  service_.dropStreams();
  waitFor([&] { return losses() == 1; });
  advance(HostedMessaging::kFirstRetrySeconds);
  waitFor([&] { return losses() == 2; });
  EXPECT_EQ(service_.count("GET", "/v1/push/stream"), 2u);
  advance(HostedMessaging::kFirstRetrySeconds);
  EXPECT_FALSE(hosted_.messaging->isStreaming("all"));
  EXPECT_EQ(service_.count("GET", "/v1/push/stream"), 2u);
  advance(HostedMessaging::kFirstRetrySeconds);
  waitFor([&] { return hosted_.messaging->isStreaming("all"); });
  EXPECT_EQ(hosted_.messaging->openings("all"), 2);
  EXPECT_EQ(service_.requests().back().headers["last-event-id"], "41");

  service_.push(42, R"({"title":"after"})");
  waitFor([&] { return titles.size() == 2; });
  EXPECT_EQ(titles[1], "after");
}

TEST_F(HostedMessagingTest, AStreamEndedAsItsTokenExpiredIsOpenedAgainAtOnceAndMissesNothing) {
  // The service replays from the Last-Event-ID itself, the one event received already included.
  service_.replayTheLastEventSeen();
  std::vector<std::string> titles;
  hosted_.messaging->setMessageHandler([&](const PushMessage& message) { titles.push_back(message.title); });
  hosted_.messaging->subscribe("all", [](auto) {});
  waitFor([&] { return hosted_.messaging->isStreaming("all"); });
  service_.push(41, R"({"title":"before"})");
  waitFor([&] { return titles.size() == 1; });

  // The hour of ID token id-1 is over: the service ends its stream normally. The refresh is
  // held, so that pushes are sent while no stream is open.
  advance(3600);
  service_.expireToken("id-1");
  service_.hold("/v1/token");
  service_.endStreams();
  waitForService([&] { return service_.count("POST", "/v1/token") == 1; });
  service_.push(42, R"({"title":"meanwhile"})");
  service_.push(43, R"({"title":"meanwhile too"})");
  service_.release();
  // No clock moved: the stream was opened again at once.
  waitFor([&] { return titles.size() == 3; });
  EXPECT_TRUE(hosted_.messaging->isStreaming("all"));
  const auto opening = service_.requests().back();
  EXPECT_EQ(opening.path, "/v1/push/stream");
  EXPECT_EQ(opening.parameter("auth"), "id-2");
  EXPECT_EQ(opening.headers.at("last-event-id"), "41");
  EXPECT_EQ(losses(), 0u);

  // A push sent again with an id received already is not delivered twice.
  service_.push(43, R"({"title":"meanwhile too"})");
  service_.push(44, R"({"title":"after"})");
  waitFor([&] { return titles.size() == 4; });
  EXPECT_EQ(titles, (std::vector<std::string>{"before", "meanwhile", "meanwhile too", "after"}));
  EXPECT_EQ(hosted_.messaging->openings("all"), 2);
}

TEST_F(HostedMessagingTest, AStreamEndedWhileItsTokenIsValidMeetsTheBackoff) {
  hosted_.messaging->subscribe("all", [](auto) {});
  waitFor([&] { return hosted_.messaging->isStreaming("all"); });
  service_.endStreams();
  waitFor([&] { return losses() == 1; });
  EXPECT_FALSE(testsupport::runMainUntil([&] { return service_.count("GET", "/v1/push/stream") > 1; },
                                         std::chrono::milliseconds(300)));
  advance(HostedMessaging::kFirstRetrySeconds);
  waitFor([&] { return hosted_.messaging->isStreaming("all"); });
}

TEST_F(HostedMessagingTest, AStreamRefusedAs429WaitsAtLeastItsRetryAfter) {
  hosted_.messaging->subscribe("all", [](auto) {});
  waitFor([&] { return hosted_.messaging->isStreaming("all"); });
  service_.failNext("/v1/push/stream", 429, R"({"error":"Too many streams"})", 1, "5");
  service_.dropStreams();
  waitFor([&] { return losses() == 1; });
  advance(HostedMessaging::kFirstRetrySeconds);
  waitFor([&] { return losses() == 2; });
  // The backoff alone would try again after 2 seconds; the service asked for 5.
  advance(4.5);
  EXPECT_FALSE(testsupport::runMainUntil([&] { return service_.count("GET", "/v1/push/stream") > 2; },
                                         std::chrono::milliseconds(300)));
  advance(0.5);
  waitFor([&] { return hosted_.messaging->isStreaming("all"); });
  EXPECT_EQ(service_.count("GET", "/v1/push/stream"), 3u);
}

TEST_F(HostedMessagingTest, AStreamRefusedForItsTokenIsOpenedAgainWithAFreshOne) {
  ASSERT_FALSE(signIn().has_value());
  service_.expireToken("id-1");
  std::optional<std::optional<ServiceError>> subscribed;
  hosted_.messaging->subscribe("all", [&](auto error) { subscribed = error; });
  waitFor([&] { return subscribed.has_value(); });
  EXPECT_TRUE(subscribed->has_value());  // the first attempt was refused
  advance(HostedMessaging::kFirstRetrySeconds);
  waitFor([&] { return hosted_.messaging->isStreaming("all"); });
  EXPECT_EQ(service_.requests().back().parameter("auth"), "id-2");
}

TEST_F(HostedMessagingTest, WithoutAPushStreamSubscriptionsFailAndTheLogSaysSoOnce) {
  auto settings = service_.settings();
  settings.pushStreamUrl.reset();
  open(settings);
  int failures = 0;
  for (int i = 0; i < 2; ++i) {
    hosted_.messaging->subscribe("all", [&](auto error) { failures += error.has_value(); });
  }
  waitFor([&] { return failures == 2; });
  int notes = 0;
  for (const std::string& line : log()) notes += line.find("Pushes are unavailable") != std::string::npos;
  EXPECT_EQ(notes, 1);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(HostedMessagingTest, EachLaunchIssuesARegistrationToken) {
  struct Delegate : MessagingDelegate {
    std::vector<std::optional<std::string>> tokens;
    void didReceiveRegistrationToken(const std::optional<std::string>& token) override { tokens.push_back(token); }
  };
  auto delegate = std::make_shared<Delegate>();
  hosted_.messaging->setDelegate(delegate);
  hosted_.messaging->start();
  testsupport::drainMain();
  ASSERT_EQ(delegate->tokens.size(), 1u);
  EXPECT_TRUE(delegate->tokens[0]);
}

}  // namespace
}  // namespace platform::services
