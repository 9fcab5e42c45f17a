/*
 * Checks the moderation functions over an in-memory tree: storedRequests lists requests,
 * decideRequest approves or rejects one, and approvalConflict and describeApprovalConflict report
 * why an approval is refused. Each test builds a fresh store from a JSON tree, calls the function,
 * then reads the whole tree back through root. It compares that tree with the expected one or with
 * the tree from before the call. Approval copies the request's channel into channels with an order
 * one past the highest in its category. Rejection only sets the status. Unknown, decided or
 * conflicting keys leave the tree as it was.
 */
#include <gtest/gtest.h>

#include "app/Network/Moderation.h"
#include "tests/app/network/Fixtures.h"

namespace {

using namespace wrenfold;
using platform::json::Value;
using testsupport::parseJson;

// Unlike testsupport::wholeTree, a read error is not checked here; it just yields an empty Value.
Value root(platform::services::TreeStore& store) {
  platform::services::StoreError error;
  return store.read({}, &error).value_or(Value());
}

// c1 and c2 share category tech with orders 4 and 9, so an approved tech request should get 10; no
// listed channel is in science; broken has neither status nor channel.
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
  // Timestamps are 5, 7 and 6 for R1, R2 and R3, so newest first is R2, R3, R1; broken is left
  // out, while rejected R3 and requests of both devices are kept.
  EXPECT_EQ(keys, (std::vector<std::string>{"R2", "R3", "R1"}));
}

TEST(ModerationTest, ApprovingListsTheChannelAfterTheLastOfItsCategory) {
  auto store = platform::services::TreeStore::inMemory(parseJson(kTree));
  platform::services::StoreError error;
  ASSERT_EQ(decideRequest(*store, "R1", ChannelRequest::Status::approved, &error), ModerationOutcome::decided);
  const Value tree = root(*store);
  EXPECT_EQ(*tree.find("channelRequest")->find("R1")->find("status")->asString(), "approved");
  // The highest tech order is 9 (c2), so the copy gets 10; the request's own order 0 and its id
  // field are not carried into the listed channel.
  EXPECT_EQ(*tree.find("channels")->find("R1"), parseJson(R"({"username":"new","categoryId":"tech","origin":"user",
      "shareLink":"https://t.me/new","terms":["New","tech"],"timestamp":4.5,"order":10})"));
  // R2 is in science, so its order starts from 0.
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
  // R3 is already rejected, nope is absent, broken exists but has no status or channel, and the
  // empty key is treated as unknown as well.
  for (const Case& c : {Case{"R3", ModerationOutcome::alreadyDecided}, Case{"nope", ModerationOutcome::unknownKey},
                        Case{"broken", ModerationOutcome::unknownKey}, Case{"", ModerationOutcome::unknownKey}}) {
    // A fresh store per case, so a write in one case cannot hide or cause a difference in another.
    auto store = platform::services::TreeStore::inMemory(parseJson(kTree));
    const Value before = root(*store);
    platform::services::StoreError error;
    EXPECT_EQ(decideRequest(*store, c.key, ChannelRequest::Status::approved, &error), c.expected) << c.key;
    EXPECT_EQ(root(*store), before) << c.key;
  }
}

TEST(ModerationTest, ApprovalNeverReplacesOrRepeatsAListedChannel) {
  // R1 is filed under a listed channel's key; R2's username is listed under another key in
  // another case; R4's username is new.
  const char* tree = R"({
    "channels": {
      "R1": {"username":"victim","categoryId":"tech","origin":"admin","shareLink":"l","terms":["x"],"timestamp":1,"order":4},
      "c2": {"username":"Sci","categoryId":"science","origin":"admin","shareLink":"l","terms":["x"],"timestamp":1,"order":0},
      "c3": {"categoryId":"news","order":1}
    },
    "channelRequest": {
      "R1": {"device":"D","status":"pending","timestamp":5,"channel":{"id":"R1","username":"attacker_channel",
             "categoryId":"tech","origin":"user","shareLink":"https://t.me/a","terms":["A"],"timestamp":4,"order":0}},
      "R2": {"device":"D","status":"pending","timestamp":7,"channel":{"id":"R2","username":"sCI","categoryId":"tech",
             "origin":"user","shareLink":"https://t.me/sci","terms":["S"],"timestamp":6,"order":0}},
      "R4": {"device":"D","status":"pending","timestamp":8,"channel":{"id":"R4","username":"sci2","categoryId":"tech",
             "origin":"user","shareLink":"https://t.me/sci2","terms":["S"],"timestamp":6,"order":0}}
    }
  })";
  struct Case {
    const char* key;
    ApprovalConflict::Kind kind;
    const char* channelKey;
    const char* username;
    const char* words;
  };
  // The username check ignores case: R2's sCI conflicts with c2's Sci.
  for (
      const Case& c :
      {Case{
           "R1", ApprovalConflict::Kind::listedKey, "R1", "victim",
           R"(request "R1" cannot be approved: the listed channel "R1" (username "victim") has its key; nothing changed, the request is still pending)"},
       Case{
           "R2", ApprovalConflict::Kind::listedUsername, "c2", "Sci",
           R"(request "R2" cannot be approved: its username is listed already as the listed channel "c2" (username "Sci"); nothing changed, the request is still pending)"}}) {
    auto store = platform::services::TreeStore::inMemory(parseJson(tree));
    const Value before = root(*store);
    platform::services::StoreError error;
    ApprovalConflict conflict;
    // conflict reports which rule refused the approval, plus the listed channel's key and
    // username; the tree compare below shows nothing was written.
    EXPECT_EQ(decideRequest(*store, c.key, ChannelRequest::Status::approved, &error, &conflict),
              ModerationOutcome::listedAlready)
        << c.key;
    EXPECT_EQ(root(*store), before) << c.key << ": the request stays pending, the listed channel unchanged";
    EXPECT_EQ(conflict.kind, c.kind) << c.key;
    EXPECT_EQ(conflict.channelKey, c.channelKey) << c.key;
    EXPECT_EQ(conflict.username, c.username) << c.key;
    // The words quote the request key, the listed key and the listed username, and say the request
    // stays pending.
    EXPECT_EQ(describeApprovalConflict(c.key, conflict), c.words);
    // Rejecting is never refused: that is how the operator ends such a request.
    EXPECT_EQ(decideRequest(*store, c.key, ChannelRequest::Status::rejected, &error), ModerationOutcome::decided);
  }
  // R4's username sci2 only starts like Sci, so the check compares whole usernames; c3 has no
  // username and still does not block the approval.
  auto store = platform::services::TreeStore::inMemory(parseJson(tree));
  platform::services::StoreError error;
  EXPECT_EQ(decideRequest(*store, "R4", ChannelRequest::Status::approved, &error), ModerationOutcome::decided)
      << "a username that only begins like a listed one";
}

TEST(ModerationTest, ApprovalConflictNamesTheKeyFirstAndQuotesWhatADeviceWrote) {
  const Value channels = parseJson(R"({"k":{"username":"other"},"m":{"username":"NAME"},"n":{"username":"name"}})");
  Channel channel;
  channel.username = "name";
  // Here the key k is listed and the username also matches n exactly and m ignoring case, so both
  // rules apply at once.
  const auto byKey = approvalConflict("k", channel, channels);
  ASSERT_TRUE(byKey);
  EXPECT_EQ(byKey->kind, ApprovalConflict::Kind::listedKey) << "the key is checked before the username";
  // With a default Value as channels nothing is listed, so the same key gives no conflict.
  EXPECT_FALSE(approvalConflict("k", channel, Value()));
  channel.username = "\x1b]0;x\x07";
  // A username made of control bytes matches no listed one, and z is not a listed key.
  EXPECT_FALSE(approvalConflict("z", channel, channels));
  const std::string words =
      describeApprovalConflict("\x1b[2J", ApprovalConflict{ApprovalConflict::Kind::listedUsername, "\x07", ""});
  // The key and listed key passed in carry the bytes \x1b and \x07; the produced words must
  // contain neither.
  EXPECT_EQ(words.find('\x1b'), std::string::npos) << words;
  EXPECT_EQ(words.find('\x07'), std::string::npos) << words;
  for (const auto kind : {ApprovalConflict::Kind::listedKey, ApprovalConflict::Kind::listedUsername}) {
    // Each kind's name parses back to the same kind.
    EXPECT_EQ(approvalConflictKind(approvalConflictName(kind)), kind);
  }
  // A word that names no kind gives an empty result.
  EXPECT_FALSE(approvalConflictKind("decided"));
}

}  // namespace
