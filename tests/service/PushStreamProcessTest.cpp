// Push streams of a `wrenfold serve` process under hostile clients: floods from one token and
// from one address, names past any topic, streams that outlive their token, devices that
// reconnect after missing pushes. Clients are plain sockets, from 127.0.0.1 or 127.0.0.2.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/Schema.h"
#include "service/auth/IdTokens.h"
#include "service/auth/ServiceKeys.h"
#include "service/pg/Migrations.h"
#include "tests/service/PgTestDatabase.h"
#include "tests/service/RawHttpStream.h"
#include "tests/service/ServeProcess.h"
#include "tests/service/ServiceClient.h"

namespace {

using testsupport::RawHttpStream;
using namespace std::chrono_literals;

class PushStreamProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_CLUSTER(database_);
    connection_ = database_.connect();
    ASSERT_TRUE(service::pg::migrate(*connection_, service::schemaMigrations()).ok);
    operatorToken_ = service::auth::replaceOperatorToken(*connection_).value();
    secret_ = service::auth::loadSigningSecret(*connection_).value();
  }

  void start(const std::vector<std::string>& settings = {}) {
    service_ = std::make_unique<testsupport::ServeProcess>(database_.conninfo(), "127.0.0.1:0", settings);
    ASSERT_FALSE(service_->url().empty());
  }

  // An ID token of account `uid` signed by the service's key, with `left` before it expires.
  std::string token(const std::string& uid, std::chrono::seconds left = 3600s) const {
    const int64_t shift = service::auth::IdTokens::kLifetimeSeconds - left.count();
    return service::auth::IdTokens(secret_, [shift] { return service::auth::IdTokens::systemClock()() - shift; }).issue(uid);
  }

  std::unique_ptr<RawHttpStream> open(const std::string& idToken, const std::string& topic = "all",
                                      const std::vector<std::string>& headers = {}, const std::string& from = "127.0.0.1") {
    return std::make_unique<RawHttpStream>(service_->port(), "/v1/push/stream?topic=" + topic + "&auth=" + idToken, headers,
                                           from);
  }

  // Sends a push through the service; its id ("" when refused).
  std::string push(const std::string& title, const std::string& topic = "all") {
    auto sent = testsupport::callService(service_->url(), "POST", "/v1/push/send",
                                         R"({"topic": ")" + topic + R"(", "title": ")" + title + R"(", "body": "b"})",
                                         operatorToken_);
    EXPECT_EQ(sent.status, 200) << sent.body;
    const size_t at = sent.body.find("messages/");
    return at == std::string::npos ? "" : sent.body.substr(at + 9, sent.body.find('"', at) - at - 9);
  }

  static std::string eventOf(const std::string& id) { return "id: " + id + "\nevent: push\n"; }

  testsupport::PgTestDatabase database_;
  std::unique_ptr<service::pg::PgConnection> connection_;
  std::string operatorToken_;
  std::string secret_;
  std::unique_ptr<testsupport::ServeProcess> service_;
};

TEST_F(PushStreamProcessTest, OnlyTheServicesTopicsAreStreamedAndNamesAreBounded) {
  start({"--push-topic", "news", "--push-topic", "alerts"});
  const std::string device = token("D1");
  struct Case {
    std::string topic;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"news", 200, ": open"},
      {"alerts", 200, ": open"},
      {"all", 400, "No such topic; the topics are: news, alerts"},
      {"", 400, "The stream takes topic=NAME"},
      {"nope%20at%20all", 400, "No such topic"},
      {std::string(7000, 'x'), 400, "at most 900 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic.substr(0, 20));
    auto stream = open(device, c.topic);
    EXPECT_EQ(stream->status(), c.status);
    EXPECT_TRUE(stream->waitFor(c.says)) << stream->received();
  }
}

TEST_F(PushStreamProcessTest, AnAccountPastItsShareLosesItsOldestStreams) {
  start();  // two streams per account
  const std::string device = token("D1");
  std::vector<std::unique_ptr<RawHttpStream>> streams;
  // The flood that was seen: one token opening stream after stream.
  for (int i = 0; i < 60; ++i) {
    streams.push_back(open(device));
    ASSERT_EQ(streams.back()->status(), 200) << i;
    ASSERT_TRUE(streams.back()->waitFor(": open")) << i;
  }
  for (size_t i = 0; i + 2 < streams.size(); ++i) {
    ASSERT_TRUE(streams[i]->waitForEnd(5s)) << "stream " << i << " was left open";
    EXPECT_TRUE(streams[i]->endedNormally()) << "stream " << i << " was cut, not ended";
  }
  const std::string id = push("to the newest two");
  for (size_t i = streams.size() - 2; i < streams.size(); ++i) {
    EXPECT_TRUE(streams[i]->waitFor(eventOf(id))) << streams[i]->received();
  }
  // Another account of the same address is untouched by D1's flood.
  auto other = open(token("D2"));
  EXPECT_EQ(other->status(), 200);
}

TEST_F(PushStreamProcessTest, AnAddressPastItsShareIsRefusedAndOtherClientsAreServed) {
  start({"--limit", "streams-per-address=20"});
  std::vector<std::unique_ptr<RawHttpStream>> streams;
  for (int i = 0; i < 20; ++i) {
    streams.push_back(open(token("A" + std::to_string(i))));
    ASSERT_EQ(streams.back()->status(), 200) << i;
  }
  auto refused = open(token("A20"));
  EXPECT_EQ(refused->status(), 429);
  EXPECT_TRUE(refused->waitFor("Retry-After: 30\r\n")) << refused->received();
  EXPECT_TRUE(refused->waitFor(R"({"error":"Too many push streams from this address; try again later"})"))
      << refused->received();

  // An honest device elsewhere is served, pushes and all.
  auto honest = open(token("H"), "all", {}, "127.0.0.2");
  ASSERT_EQ(honest->status(), 200);
  const std::string id = push("still served");
  EXPECT_TRUE(honest->waitFor(eventOf(id))) << honest->received();

  // A stream that ends gives its place back.
  streams.front().reset();
  bool admitted = false;
  for (int attempt = 0; attempt < 50 && !admitted; ++attempt) {
    auto again = open(token("A21"));
    admitted = again->status() == 200;
    if (!admitted) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(admitted);
}

TEST_F(PushStreamProcessTest, AStreamEndsWhenItsTokenExpires) {
  start();
  auto shortLived = open(token("S", 2s));
  auto longLived = open(token("L"));
  ASSERT_EQ(shortLived->status(), 200);
  ASSERT_EQ(longLived->status(), 200);
  ASSERT_TRUE(shortLived->waitForEnd(15s));
  EXPECT_TRUE(shortLived->endedNormally()) << shortLived->received();
  // The other stream is still served.
  const std::string id = push("after the expiry");
  EXPECT_TRUE(longLived->waitFor(eventOf(id))) << longLived->received();
  // An expired token opens nothing.
  auto expired = open(token("S", -5s));
  EXPECT_EQ(expired->status(), 401);
}

TEST_F(PushStreamProcessTest, AReconnectingStreamIsReplayedWhatItMissedOnce) {
  start({"--limit", "replay-pushes=2"});
  const std::string one = push("one"), two = push("two"), three = push("three"), four = push("four");
  push("elsewhere", "other");
  // Missed two, three and four: the newest two are replayed, then the stream goes on live.
  auto missedThree = open(token("R1"), "all", {"Last-Event-ID: " + one});
  auto missedOne = open(token("R2"), "all", {"Last-Event-ID: " + three});
  auto malformed = open(token("R3"), "all", {"Last-Event-ID: x" + one});
  auto fresh = open(token("R4"));
  for (auto* stream : {missedThree.get(), missedOne.get(), malformed.get(), fresh.get()}) {
    ASSERT_EQ(stream->status(), 200);
  }
  ASSERT_TRUE(missedThree->waitFor(eventOf(four)));
  ASSERT_TRUE(missedOne->waitFor(eventOf(four)));
  const std::string five = push("five");
  for (auto* stream : {missedThree.get(), missedOne.get(), malformed.get(), fresh.get()}) {
    ASSERT_TRUE(stream->waitFor(eventOf(five))) << stream->received();
  }
  struct Expected {
    RawHttpStream* stream;
    std::vector<std::string> ids;
  };
  const Expected expected[] = {
      {missedThree.get(), {three, four, five}},
      {missedOne.get(), {four, five}},
      {malformed.get(), {five}},
      {fresh.get(), {five}},
  };
  for (const auto& [stream, ids] : expected) {
    const std::string& text = stream->received();
    EXPECT_EQ(stream->count("event: push"), ids.size()) << text;
    size_t last = 0;
    for (const auto& id : ids) {
      const size_t at = text.find(eventOf(id));
      EXPECT_EQ(stream->count(eventOf(id)), 1u) << id << " in " << text;
      EXPECT_GT(at, last) << id << " out of order in " << text;
      last = at;
    }
  }
}

TEST_F(PushStreamProcessTest, ConnectionsPastTheAddressShareAreClosedAtOnce) {
  start({"--limit", "connections-per-address=8"});
  std::vector<std::unique_ptr<RawHttpStream>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(open(token("C" + std::to_string(i))));
    ASSERT_EQ(held.back()->status(), 200) << i;
  }
  auto ninth = open(token("C8"));
  EXPECT_EQ(ninth->status(3s), 0);
  EXPECT_TRUE(ninth->waitForEnd(3s));
  auto elsewhere = open(token("E"), "all", {}, "127.0.0.2");
  EXPECT_EQ(elsewhere->status(), 200);
}

TEST_F(PushStreamProcessTest, ADevicesWriteIsBoundedFromItsAnnouncedLength) {
  start();
  const std::string device = token("W");
  const std::string body = R"({"device": ")" + std::string(70 * 1024, 'x') + R"("})";
  auto refused = testsupport::callService(service_->url(), "PATCH", "/channelRequest/K1.json?auth=" + device, body);
  EXPECT_EQ(refused.status, 413);
  EXPECT_NE(refused.body.find("A device's write carries at most 65536 bytes"), std::string::npos) << refused.body;
  // The operator writes past a device's bound.
  auto written = testsupport::callService(service_->url(), "PATCH", "/notes.json", body, operatorToken_);
  EXPECT_EQ(written.status, 200) << written.body.substr(0, 200);
}

}  // namespace
