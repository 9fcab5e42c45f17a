#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/json/JsonValue.h"

namespace {

using platform::json::Object;
using platform::json::Value;
using Kind = Value::Kind;

TEST(JsonValueTest, ParsesEveryKindAndKeepsIntegerOrFraction) {
  auto parsed = platform::json::parse(
      R"({"s":"x\u00e9\n","i":3,"f":3.0,"h":3.5,"b":true,"n":null,"a":[1,"2"],"o":{"k":{}},
          "big":18446744073709551615,"neg":-9223372036854775808})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const Value& v = parsed.value();
  EXPECT_EQ(*v.find("s")->asString(), "x\xc3\xa9\n");
  EXPECT_EQ(v.find("i")->kind(), Kind::Int);
  EXPECT_EQ(v.find("f")->kind(), Kind::Double);
  EXPECT_EQ(v.find("i")->exactInt64(), 3);
  EXPECT_EQ(v.find("f")->exactInt64(), 3) << "3.0 is the integer 3";
  EXPECT_EQ(v.find("h")->exactInt64(), std::nullopt);
  EXPECT_EQ(v.find("h")->exactDouble(), 3.5);
  EXPECT_EQ(v.find("b")->asBool(), true);
  EXPECT_TRUE(v.find("n")->isNull());
  EXPECT_EQ(v.find("a")->asArray()->size(), 2u);
  EXPECT_TRUE(v.find("o")->find("k")->asObject()->empty());
  EXPECT_EQ(v.find("big")->kind(), Kind::UInt);
  EXPECT_EQ(v.find("big")->exactInt64(), std::nullopt);
  EXPECT_EQ(v.find("neg")->exactInt64(), std::numeric_limits<int64_t>::min());
}

TEST(JsonValueTest, NumbersConvertToDoubleOnlyWhenExact) {
  struct Case {
    const char* text;
    std::optional<double> exact;
  };
  const Case cases[] = {
      {"1700000000", 1700000000.0},
      {"1700000000.25", 1700000000.25},
      {"9007199254740992", 9007199254740992.0},
      {"9007199254740993", std::nullopt},  // 2^53 + 1 has no double
      {"-9223372036854775808", -9223372036854775808.0},
      {"18446744073709551615", std::nullopt},
      {"\"3\"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = platform::json::parse(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.value().exactDouble(), c.exact) << c.text;
  }
}

TEST(JsonValueTest, IntegersOutsideTheSignedRangeOrWithFractionAreNotIntegers) {
  EXPECT_EQ(Value::number(9223372036854775808.0).exactInt64(), std::nullopt);
  EXPECT_EQ(Value::number(-9223372036854775808.0).exactInt64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Value::number(std::nan("")).exactInt64(), std::nullopt);
  EXPECT_EQ(Value::number(2.0).exactInt64(), 2);
  EXPECT_EQ(Value::string("2").exactInt64(), std::nullopt);
}

TEST(JsonValueTest, RejectsMalformedText) {
  for (const char* text : {"", "{", "{\"a\":}", "[1,]", "nul", "{\"a\":1}x", "\"\xff\""}) {
    EXPECT_FALSE(platform::json::parse(text).ok()) << text;
  }
}

TEST(JsonValueTest, LaterRepeatedKeysWinAlsoInLargeObjects) {
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k7\":\"last\"}";
  auto parsed = platform::json::parse(text);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().asObject()->size(), 40u);
  EXPECT_EQ(*parsed.value().find("k7")->asString(), "last");
}

TEST(JsonValueTest, SerializeRoundTripsAndFailsOnlyForNonFiniteNumbers) {
  const Value tree = Value::object(Object{
      {"text", Value::string("quote \" backslash \\ control \x01 tab \t é")},
      {"int", Value::integer(-42)},
      {"fraction", Value::number(1700000000.123)},
      {"whole", Value::number(2.0)},
      {"list", Value::array({Value::boolean(false), Value()})},
  });
  const auto text = platform::json::serialize(tree);
  ASSERT_TRUE(text);
  auto back = platform::json::parse(*text);
  ASSERT_TRUE(back.ok()) << *text;
  EXPECT_EQ(back.value(), tree);
  EXPECT_EQ(back.value().find("whole")->exactInt64(), 2);

  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_FALSE(platform::json::serialize(Value::object(Object{{"t", Value::number(bad)}})));
  }
}

TEST(JsonValueTest, ObjectSetReplacesInPlaceAndEqualityIgnoresMemberOrder) {
  Object a{{"x", Value::integer(1)}, {"y", Value::integer(2)}};
  a.set("x", Value::integer(3));
  EXPECT_EQ(a.begin()->first, "x");
  EXPECT_EQ(a.size(), 2u);
  Object b{{"y", Value::integer(2)}, {"x", Value::number(3.0)}};
  EXPECT_EQ(Value::object(a), Value::object(b));
  EXPECT_TRUE(a.erase("y"));
  EXPECT_FALSE(a.erase("y"));
  EXPECT_FALSE(Value::object(a) == Value::object(b));
}

TEST(JsonValueTest, TypedMemberLookupsAnswerOnlyForThatType) {
  const Value node = platform::json::parse(R"({"name":"x","on":true,"off":false,"count":1,"flag":"true"})").value();
  ASSERT_TRUE(node.findString("name"));
  EXPECT_EQ(*node.findString("name"), "x");
  EXPECT_EQ(node.findString("count"), nullptr);
  EXPECT_EQ(node.findString("missing"), nullptr);
  EXPECT_TRUE(node.isTrue("on"));
  for (const char* key : {"off", "count", "flag", "missing"}) EXPECT_FALSE(node.isTrue(key)) << key;
  EXPECT_EQ(Value::string("not an object").findString("name"), nullptr);
  EXPECT_FALSE(Value::boolean(true).isTrue("on"));
  EXPECT_EQ(node.asObject()->findString("name"), node.findString("name"));
}

}  // namespace
