#include <gtest/gtest.h>

#include "platform/json/JsonValue.h"
#include "service/rules/RuleExpression.h"
#include "tests/service/MemoryTree.h"

namespace {

using platform::json::Value;
using service::rules::RuleContext;
using service::rules::RuleExpression;
using service::rules::RuleKind;

Value parse(const char* text) { return platform::json::parse(text).value(); }

TEST(RuleExpressionTest, EvaluatesThePartOfTheLanguageItKnows) {
  testsupport::MemoryTree data(parse(R"({"a": {"n": 3, "s": "x", "o": {"k": 1}, "t": true}})"));
  testsupport::MemoryTree newData(parse(R"({"a": {"n": 4, "s": "pending"}})"));
  RuleContext context;
  context.auth = parse(R"({"uid": "U1"})");
  context.location = {"a"};
  context.variables = {{"$id", "a"}};
  context.data = &data;
  context.newData = &newData;
  struct Case {
    const char* rule;
    bool expected;
  } cases[] = {
      {"auth != null", true},
      {"auth.uid == 'U1'", true},
      {"auth.uid === \"U2\"", false},
      {"data.exists()", true},
      {"data.child('missing').exists()", false},
      {"!data.child('missing').exists()", true},
      {"data.child('n').val() == 3", true},
      {"data.child('n').val() < 4 && data.child('n').val() >= 3", true},
      {"data.child('s').val() > ''", true},
      {"data.child('o/k').val() == 1", true},
      {"data.child('o').val() == null", false},
      {"data.hasChildren()", true},
      {"data.hasChildren(['n', 's'])", true},
      {"data.hasChildren(['n', 'nope'])", false},
      {"data.child('t').val() == true", true},
      {"newData.child('s').val() == 'pending'", true},
      {"newData.child('n').val() != data.child('n').val()", true},
      {"$id == 'a'", true},
      {"false || (true && !false)", true},
      {"-1 < 0", true},
      // Errors make the rule false: ordering of different kinds, ! of a non-boolean, a
      // non-boolean outcome.
      {"data.child('s').val() > 0", false},
      {"!data.child('n').val()", false},
      {"data.child('n').val()", false},
      {"data.child('s').val() > 0 || true", false},
  };
  for (const auto& c : cases) {
    auto rule = RuleExpression::parse(c.rule, RuleKind::write, {"$id"});
    ASSERT_TRUE(rule.ok()) << c.rule << ": " << rule.error();
    EXPECT_EQ(rule.value().evaluate(context), c.expected) << c.rule;
  }
}

TEST(RuleExpressionTest, QueryReadsTheReadsOrderAndValue) {
  auto parsed = RuleExpression::parse("query.orderByChild == 'device' && query.equalTo != null", RuleKind::read, {});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const RuleExpression* rule = &parsed.value();
  RuleContext context;
  EXPECT_FALSE(rule->evaluate(context));
  context.orderByChild = "device";
  EXPECT_FALSE(rule->evaluate(context));
  context.equalTo = Value::string("D1");
  EXPECT_TRUE(rule->evaluate(context));
  context.orderByChild = "username";
  EXPECT_FALSE(rule->evaluate(context));
}

TEST(RuleExpressionTest, RefusesWhatItDoesNotEvaluate) {
  struct Case {
    const char* rule;
    RuleKind kind;
    const char* reason;
  } cases[] = {
      {"root.child('a').exists()", RuleKind::write, "uses root"},
      {"data.parent().exists()", RuleKind::write, "parent()"},
      {"newData.isString()", RuleKind::validate, "isString()"},
      {"now > 0", RuleKind::write, "uses now"},
      {"data.child('n').val() + 1 == 2", RuleKind::write, "\"+\""},
      {"auth != null ? true : false", RuleKind::write, "\"?\""},
      {"query.limitToFirst == 1", RuleKind::read, "limitToFirst"},
      {"newData.exists()", RuleKind::read, "newData"},
      {"query.equalTo != null", RuleKind::write, "query"},
      {"$other == 'x'", RuleKind::write, "$other"},
      {"data.val().length > 0", RuleKind::write, "length"},
      {"data.hasChildren('a')", RuleKind::write, "list of names"},
      {"auth != null &&", RuleKind::write, "ends too early"},
      {"'open", RuleKind::write, "not closed"},
      {"data.child('a')", RuleKind::write, "needs a value"},
  };
  for (const auto& c : cases) {
    const auto rule = RuleExpression::parse(c.rule, c.kind, {"$id"});
    ASSERT_FALSE(rule.ok()) << c.rule;
    EXPECT_EQ(rule.kind(), platform::ErrorKind::Invalid) << c.rule;
    EXPECT_NE(rule.error().find(c.reason), std::string::npos) << c.rule << " → " << rule.error();
  }
}

}  // namespace
