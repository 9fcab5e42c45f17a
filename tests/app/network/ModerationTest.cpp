#include <gtest/gtest.h>

#include "app/Network/Moderation.h"
#include "tests/app/network/Fixtures.h"

namespace {

using namespace wrenfold;
using platform::json::Value;
using testsupport::parseJson;

Value root(platform::services::TreeStore& store) {
  platform::services::StoreError error;
  return store.read({}, &error).value_or(Value());
}

const char* kTree = R"({
  "channels": {
    "c1": {"username":"a","categoryId":"tech","origin":"admin","shareLink":"l","terms":["x"],"timestamp":1,"order":4},
    "c2": {"username":"b","categoryId":"tech","origin":"admin","shareLink":"l","terms":["x"],"timestamp":1,"order":9},
    "c3": {"username":"c","categoryId":"news","origin":"admin","shareLink":"l","terms":["x"],"timestamp":1,"order":50}
  },
  "channelRequest": {
    "R1": {"device":"D","status":"pending","timestamp":5,"channel":{"id":"R1","username":"new","categoryId":"tech",
           "origin":"user","shareLink":"https://t.me/new","terms":["New","tech"],"timestamp":4.5,"order":0}},
    "R2": {"device":"D","status":"pending","timestamp":7,"channel":{"id":"R2","username":"sci","categoryId":"science",
           "origin":"user","shareLink":"https://t.me/sci","terms":["S"],"timestamp":6,"order":0}},
    "R3": {"device":"E","status":"rejected","timestamp":6,"channel":{"id":"R3","username":"old","categoryId":"tech",
           "origin":"user","shareLink":"https://t.me/old","terms":["O"],"timestamp":6,"order":0}},
    "broken": {"device":"E"}
  }
})";

TEST(ModerationTest, ListsWellFormedRequestsNewestFirst) {
  auto store = platform::services::TreeStore::inMemory(parseJson(kTree));
  platform::services::StoreError error;
  std::vector<std::string> keys;
  const auto requests = storedRequests(*store, &error);
  ASSERT_TRUE(requests) << error.message;
  for (const auto& stored : *requests) keys.push_back(stored.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"R2", "R3", "R1"}));
}

TEST(ModerationTest, ApprovingListsTheChannelAfterTheLastOfItsCategory) {
  auto store = platform::services::TreeStore::inMemory(parseJson(kTree));
  platform::services::StoreError error;
  ASSERT_EQ(decideRequest(*store, "R1", ChannelRequest::Status::approved, &error), ModerationOutcome::decided);
  const Value tree = root(*store);
  EXPECT_EQ(*tree.find("channelRequest")->find("R1")->find("status")->asString(), "approved");
  EXPECT_EQ(*tree.find("channels")->find("R1"), parseJson(R"({"username":"new","categoryId":"tech","origin":"user",
      "shareLink":"https://t.me/new","terms":["New","tech"],"timestamp":4.5,"order":10})"));
  ASSERT_EQ(decideRequest(*store, "R2", ChannelRequest::Status::approved, &error), ModerationOutcome::decided);
  EXPECT_EQ(root(*store).find("channels")->find("R2")->find("order")->exactInt64(), 0)
      << "first channel of a category without channels";
}

TEST(ModerationTest, RejectingChangesOnlyTheStatus) {
  auto store = platform::services::TreeStore::inMemory(parseJson(kTree));
  platform::services::StoreError error;
  ASSERT_EQ(decideRequest(*store, "R1", ChannelRequest::Status::rejected, &error), ModerationOutcome::decided);
  EXPECT_EQ(*root(*store).find("channelRequest")->find("R1")->find("status")->asString(), "rejected");
  EXPECT_FALSE(root(*store).find("channels")->find("R1"));
}

TEST(ModerationTest, UnknownOrDecidedRequestsChangeNothing) {
  struct Case {
    const char* key;
    ModerationOutcome expected;
  };
  for (const Case& c : {Case{"R3", ModerationOutcome::alreadyDecided}, Case{"nope", ModerationOutcome::unknownKey},
                        Case{"broken", ModerationOutcome::unknownKey}, Case{"", ModerationOutcome::unknownKey}}) {
    auto store = platform::services::TreeStore::inMemory(parseJson(kTree));
    const Value before = root(*store);
    platform::services::StoreError error;
    EXPECT_EQ(decideRequest(*store, c.key, ChannelRequest::Status::approved, &error), c.expected) << c.key;
    EXPECT_EQ(root(*store), before) << c.key;
  }
}

}  // namespace
