/*
 * Tests the conversion of stored JSON entries into Category, Channel, ChannelRequest and
 * AdminConfig records, and a ChannelRequest's conversion back to JSON. An entry's key becomes the
 * record's id. Every required field must be present with the exact JSON kind, and a number must
 * convert exactly. Unknown fields are ignored. The JSON written for a request reads back as an
 * equal request, and writing fails on non-finite time stamps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/Models/AdminConfig.h"
#include "app/Models/Category.h"
#include "app/Models/Channel.h"
#include "app/Models/ChannelRequest.h"

namespace {

using platform::json::Value;
using namespace wrenfold;

// Flags a fixture text that is not valid JSON at the line of the caller's text.
Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value();
}

// The "id" field inside the entry is ignored in favour of the key; see the test below.
const char* kCategory = R"({"title":"News","icon":"https://x/i.png","subtitle":"","timestamp":1700000000,"order":2.0,"id":"other"})";

TEST(CategoryTest, ConvertsAndTakesTheKeyAsId) {
  auto category = categoryFromEntry("news", parse(kCategory));
  ASSERT_TRUE(category);
  // Field order of Category is id, title, subtitle, icon, timestamp, order. The stored 2.0 becomes
  // the whole number 2.
  EXPECT_EQ(*category, (Category{"news", "News", "", "https://x/i.png", 1700000000.0, 2}));
}

TEST(CategoryTest, RejectsEntriesWithAMissingOrMistypedField) {
  // The order 9223372036854775808 is one past the largest signed 64-bit integer and must be
  // refused rather than wrapped. A null title is refused like a missing one, and non-object
  // entries are refused outright.
  const char* rejects[] = {
      R"({"title":"News","subtitle":"","timestamp":1,"order":1})",                    // no icon
      R"({"title":"News","icon":3,"subtitle":"","timestamp":1,"order":1})",           // icon a number
      R"({"title":"News","icon":"i","subtitle":"","timestamp":1,"order":2.5})",       // order with fraction
      R"({"title":"News","icon":"i","subtitle":"","timestamp":1,"order":"2"})",       // order a text
      R"({"title":"News","icon":"i","subtitle":"","timestamp":"1","order":1})",       // timestamp a text
      R"({"title":"News","icon":"i","subtitle":"","timestamp":1,"order":9223372036854775808})",
      R"({"title":null,"icon":"i","subtitle":"","timestamp":1,"order":1})",
      R"("not an object")",
      R"([1,2])",
  };
  for (const char* entry : rejects) EXPECT_FALSE(categoryFromEntry("k", parse(entry))) << entry;
}

const char* kChannel =
    R"({"username":"durov","categoryId":"tech","origin":"admin","shareLink":"https://t.me/durov",
        "terms":["Durov","Telegram"],"timestamp":1700000000.5,"order":3,"extra":true})";

// Field order of Channel is id, categoryId, terms, username, shareLink, origin, timestamp, order.
// "extra" is ignored.
TEST(ChannelTest, ConvertsWithTermsKeptAsStored) {
  auto channel = channelFromEntry("c1", parse(kChannel));
  ASSERT_TRUE(channel);
  EXPECT_EQ(*channel, (Channel{"c1", "tech", {"Durov", "Telegram"}, "durov", "https://t.me/durov", "admin",
                               1700000000.5, 3}));
  // Empty texts, an empty term list and a negative order are all accepted; only presence and kind
  // are checked.
  auto empty = channelFromEntry("c2", parse(R"({"username":"","categoryId":"","origin":"","shareLink":"",
                                                "terms":[],"timestamp":0,"order":-1})"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->terms.empty());
}

TEST(ChannelTest, RejectsEntriesWithAMissingOrMistypedField) {
  // Each of the seven fields is removed in turn from an otherwise valid entry; every removal must
  // cause a rejection.
  for (const char* field : {"username", "categoryId", "origin", "shareLink", "terms", "timestamp", "order"}) {
    auto object = *parse(kChannel).asObject();
    object.erase(field);
    EXPECT_FALSE(channelFromEntry("c", Value::object(object))) << "without " << field;
  }
  auto mixedTerms = *parse(kChannel).asObject();
  // A single non-text term rejects the whole entry.
  mixedTerms.set("terms", parse(R"(["a", 1])"));
  EXPECT_FALSE(channelFromEntry("c", Value::object(mixedTerms)));
  auto hugeTimestamp = *parse(kChannel).asObject();
  // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold, so converting it would
  // change its value.
  hugeTimestamp.set("timestamp", Value::integer(9007199254740993));
  EXPECT_FALSE(channelFromEntry("c", Value::object(hugeTimestamp))) << "a number must convert exactly to a double";
}

std::string requestEntry(const std::string& status, const std::string& channel) {
  // Splices the channel text in raw, so callers can pass a non-object channel or one with a field
  // missing.
  return R"({"device":"DEV","status":")" + status + R"(","timestamp":1700000100.25,"channel":)" + channel + "}";
}

TEST(ChannelRequestTest, ConvertsWithTheKeyAsTheChannelId) {
  auto request = requestFromEntry("R1", parse(requestEntry("approved", kChannel)));
  ASSERT_TRUE(request);
  // The request's key becomes the channel's id, since stored request channels carry no id of their
  // own.
  EXPECT_EQ(request->channel.id, "R1");
  EXPECT_EQ(request->channel.username, "durov");
  EXPECT_EQ(request->device, "DEV");
  EXPECT_EQ(request->status, ChannelRequest::Status::approved);
  EXPECT_EQ(request->timestamp, 1700000100.25);
}

TEST(ChannelRequestTest, RejectsBadStatusesAndBadChannels) {
  auto noOrigin = *parse(kChannel).asObject();
  noOrigin.erase("origin");
  // Statuses are matched exactly ("Pending" and "" fail). A channel that is not an object, or
  // lacks a required field, rejects the request, and so does a missing device.
  const std::string rejects[] = {
      requestEntry("Pending", kChannel),
      requestEntry("", kChannel),
      requestEntry("pending", "\"durov\""),
      requestEntry("pending", *platform::json::serialize(Value::object(noOrigin))),
      R"({"status":"pending","timestamp":1,"channel":)" + std::string(kChannel) + "}",
  };
  for (const auto& entry : rejects) EXPECT_FALSE(requestFromEntry("R", parse(entry))) << entry;
}

TEST(ChannelRequestTest, StatusConversionsAreExact) {
  EXPECT_EQ(statusFromText("pending"), ChannelRequest::Status::pending);
  EXPECT_EQ(statusFromText("rejected"), ChannelRequest::Status::rejected);
  // Conversion is case- and whitespace-sensitive: no trimming or folding.
  EXPECT_EQ(statusFromText("Approved"), std::nullopt);
  EXPECT_EQ(statusFromText(" pending"), std::nullopt);
  EXPECT_EQ(statusText(ChannelRequest::Status::approved), "approved");
}

TEST(ChannelRequestTest, JsonObjectHasExactlyTheStoredFormAndReadsBackEqual) {
  // An empty term between two others must survive the trip to JSON and back.
  ChannelRequest request{Channel{"ID", "tech", {"A", "", "B"}, "u", "https://t.me/u", "user", 1700000000.75, 0},
                         "DEV",
                         ChannelRequest::Status::pending,
                         1700000001.5};
  auto object = jsonObject(request);
  ASSERT_TRUE(object);
  // The written channel object carries the id, unlike the entries requestFromEntry reads, and
  // exactly the listed keys.
  EXPECT_EQ(*object, parse(R"({"channel":{"id":"ID","categoryId":"tech","terms":["A","","B"],"username":"u",
      "shareLink":"https://t.me/u","origin":"user","timestamp":1700000000.75,"order":0},
      "device":"DEV","status":"pending","timestamp":1700000001.5})"));
  // order is written as an integer kind, not a double, even though JSON comparison alone might not
  // tell them apart.
  EXPECT_EQ(object->find("channel")->find("order")->kind(), Value::Kind::Int);
  // Reading the written object back with the same key yields the original request.
  EXPECT_EQ(requestFromEntry("ID", *object), request);
}

TEST(ChannelRequestTest, JsonObjectFailsOnlyForANonFiniteTimeStamp) {
  ChannelRequest request{Channel{"ID", "c", {}, "u", "l", "user", 1, 0}, "D", ChannelRequest::Status::pending, 2};
  // A non-finite time stamp on the request or on its channel makes writing fail; finite values
  // succeed.
  request.timestamp = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(jsonObject(request));
  request.timestamp = 2;
  request.channel.timestamp = std::nan("");
  EXPECT_FALSE(jsonObject(request));
  request.channel.timestamp = 1;
  EXPECT_TRUE(jsonObject(request));
}

TEST(AdminConfigTest, DecodesTheFlagAndRejectsWrongKinds) {
  struct Case {
    const char* json;
    std::optional<AdminConfig> expected;
  };
  // A missing or null flag decodes to a default config, and unknown keys are ignored. A flag of
  // any other kind than a boolean fails, as do a non-object, invalid JSON and empty text.
  const Case cases[] = {
      {R"({})", AdminConfig{}},
      {R"({"interstitialAdStatus":null})", AdminConfig{}},
      {R"({"interstitialAdStatus":true,"other":[1]})", AdminConfig{true}},
      {R"({"interstitialAdStatus":false})", AdminConfig{false}},
      {R"({"interstitialAdStatus":"true"})", std::nullopt},
      {R"({"interstitialAdStatus":1})", std::nullopt},
      {R"([true])", std::nullopt},
      {R"(not json)", std::nullopt},
      {R"()", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeAdminConfig(c.json), c.expected) << c.json;
}

}  // namespace
