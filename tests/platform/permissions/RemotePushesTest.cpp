/*
 * Tests how remote pushes are read and delivered. remotePushFrom accepts only an object whose
 * topic, title and body are strings; data is optional but must be an object. deliverRemotePushes
 * listens for kRemotePushNotification posts and hands the pushes for subscribed topics to the
 * messaging handler. It does so only while the object it returns is held.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime/DebugLog.h"
#include "platform/services/permissions/RemotePushes.h"
#include "tests/support/MainLoop.h"

namespace platform::services {
namespace {

using json::Value;

struct RemotePushesTest : testsupport::MainQueueTest {};

TEST_F(RemotePushesTest, OnlyWellFormedPushesAreTakenIn) {
  const auto good = json::parse(R"({"topic":"all","title":"T","body":"B","data":{"gcm.message_id":"7"}})").value();
  const auto push = remotePushFrom(good);
  ASSERT_TRUE(push);
  EXPECT_EQ(push->topic, "all");
  EXPECT_EQ(push->message.title, "T");
  EXPECT_EQ(push->message.body, "B");
  EXPECT_EQ(*push->message.data.find("gcm.message_id")->asString(), "7");
  // An empty body is still accepted; only presence and type are checked.
  EXPECT_TRUE(remotePushFrom(json::parse(R"({"topic":"all","title":"T","body":""})").value()));

  for (const char* bad : {R"({"title":"T","body":"B"})", R"({"topic":"all","body":"B"})",
                          R"({"topic":"all","title":"T"})", R"({"topic":1,"title":"T","body":"B"})",
                          R"({"topic":"all","title":"T","body":"B","data":[1]})", R"("all")", "null"}) {
    // The rejected cases are a missing topic, title or body, a non-string topic, a data array, and
    // roots that are not objects.
    EXPECT_FALSE(remotePushFrom(json::parse(bad).value())) << bad;
  }
}

TEST_F(RemotePushesTest, APushReachesTheHandlerOnlyForASubscribedTopic) {
  auto messaging = std::make_shared<LocalMessaging>();
  std::vector<std::string> delivered;
  messaging->setMessageHandler([&](const PushMessage& message) { delivered.push_back(message.title); });
  auto listening = deliverRemotePushes(messaging);
  auto post = [](const char* topic, const char* title) {
    ui::NotificationCenter::shared().post(kRemotePushNotification,
                                          Value::object({{"topic", Value::string(topic)},
                                                         {"title", Value::string(title)},
                                                         {"body", Value::string("")}}));
  };
  DebugLogCapture log;
  post("all", "before subscribing");
  // The push posted before this subscription is not delivered.
  messaging->subscribe("all", [](auto) {});
  // Draining runs whatever the subscription queued before the next post.
  testsupport::drainMain();
  post("all", "to all");
  post("other", "to another topic");
  testsupport::drainMain();
  // Dropping the listening object stops delivery, so the last post is lost.
  listening.reset();
  post("all", "after listening stopped");
  testsupport::drainMain();
  EXPECT_EQ(delivered, (std::vector<std::string>{"to all"}));
  EXPECT_EQ(log.lines().size(), 2u);
}

}  // namespace
}  // namespace platform::services
