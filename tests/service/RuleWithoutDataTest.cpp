// Rules evaluated without the data: reads the reader cannot answer are unknown, and a rule is
// surely false only when no tree could make it hold.
#include <gtest/gtest.h>

#include <string>

#include "platform/json/JsonValue.h"
#include "service/rules/RuleExpression.h"
#include "tests/service/MemoryTree.h"

namespace {

using platform::json::Value;
using service::rules::RuleContext;
using service::rules::RuleExpression;
using service::rules::RuleKind;
using service::rules::Truth;

Value parse(const char* text) { return platform::json::parse(text).value(); }

// A reader that knows newData at /a/s ("x") and /a/k (absent) and nothing else.
class PartlyKnown final : public service::rules::SnapshotReader {
 public:
  service::rules::NodeRead read(service::rules::TreeSide side, std::span<const std::string> path) override {
    using service::rules::NodeRead;
    if (side == service::rules::TreeSide::after && path.size() == 2 && path[0] == "a") {
      if (path[1] == "s") return NodeRead::known(Value::string("x"));
      if (path[1] == "k") return NodeRead::known(Value());
    }
    if (side == service::rules::TreeSide::after && path.size() == 1 && path[0] == "a") return NodeRead::object();
    return NodeRead::unknownNode();
  }
};

TEST(RuleWithoutDataTest, ThreeValuedWithoutTheData) {
  struct ThreeValued {
    const char* rule;
    Truth expected;
  };
  const ThreeValued cases[] = {
      {"data.exists()", Truth::unknown},
      {"!data.exists()", Truth::unknown},
      {"data.exists() == false", Truth::unknown},
      {"false && data.exists()", Truth::no},
      {"data.exists() && false", Truth::no},
      {"data.exists() && 1 / 0 > 0", Truth::no},
      {"data.exists() && 'text'", Truth::no},
      {"data.exists() && true", Truth::unknown},
      {"true || data.exists()", Truth::yes},
      {"data.exists() || true", Truth::yes},
      {"data.exists() || false", Truth::unknown},
      {"auth == null && data.exists()", Truth::no},
      {"auth != null && !data.exists() && newData.child('s').val() == 'pending'", Truth::no},
      {"auth != null && !data.exists() && newData.child('s').val() == 'x'", Truth::unknown},
      {"newData.child('s').val() == 'x'", Truth::yes},
      {"newData.child('s').isString() && newData.child('s').val().length <= 1", Truth::yes},
      {"newData.child('s').val().matches(/^[0-9]+$/)", Truth::no},
      {"newData.exists() && newData.hasChildren()", Truth::yes},
      {"newData.isString()", Truth::no},
      {"newData.hasChildren(['s', 'k'])", Truth::no},
      {"newData.hasChildren(['s', 'unread'])", Truth::unknown},
      {"newData.child('unread').exists()", Truth::unknown},
      {"newData.child('unread').val() + 'x' == 'yx'", Truth::unknown},
      {"newData.child('k').val().length > 0", Truth::no},
      {"root.child('categories').child(newData.child('s').val()).exists()", Truth::unknown},
  };
  PartlyKnown reader;
  RuleContext context;
  context.auth = parse(R"({"uid": "U1"})");
  context.location = {"a"};
  context.snapshots = &reader;
  for (const auto& c : cases) {
    auto rule = RuleExpression::parse(c.rule, RuleKind::write, {});
    ASSERT_TRUE(rule.ok()) << c.rule << ": " << rule.error();
    EXPECT_EQ(rule.value().judge(context), c.expected) << c.rule;
  }
}

// Wherever a rule is surely false without the data, it is false on every tree: checked on
// trees whose unread parts hold each kind of value.
TEST(RuleWithoutDataTest, SurelyFalseWithoutTheDataIsFalseOnEveryTree) {
  const char* rules[] = {
      "data.exists() && false",
      "data.val() > 3 && newData.child('s').val() == 'y'",
      "!(data.val() == 'x') && false",
      "data.child('x').val() + 1 == 2 && newData.child('k').exists()",
      "(data.exists() || true) && newData.child('s').val() == 'y'",
  };
  const char* unreadValues[] = {"null", "3", "\"x\"", "true", R"({"x": 1})"};
  PartlyKnown reader;
  for (const char* text : rules) {
    auto rule = RuleExpression::parse(text, RuleKind::write, {});
    ASSERT_TRUE(rule.ok()) << text << ": " << rule.error();
    RuleContext without;
    without.location = {"a"};
    without.snapshots = &reader;
    ASSERT_EQ(rule.value().judge(without), Truth::no) << text;
    for (const char* unread : unreadValues) {
      testsupport::MemoryTree data(parse((std::string(R"({"a": )") + unread + "}").c_str()));
      testsupport::MemoryTree newData(parse(R"({"a": {"s": "x"}})"));
      RuleContext full;
      full.location = {"a"};
      full.data = &data;
      full.newData = &newData;
      EXPECT_FALSE(rule.value().evaluate(full)) << text << " with data " << unread;
    }
  }
}

}  // namespace
