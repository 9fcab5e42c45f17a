// The rule language, one table per part of it: what each expression yields on a small tree,
// errors that make a rule false, and what is refused at load.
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

Value parse(const char* text) { return platform::json::parse(text).value(); }

constexpr double kNow = 1'700'000'000'000;  // milliseconds

struct Case {
  const char* rule;
  bool expected;
};

// Evaluates each rule as a .write at /a (wildcard $id = "a") on a small pair of trees.
void expectOnSmallTree(const std::vector<Case>& cases) {
  testsupport::MemoryTree data(parse(R"({"a": {"n": 3, "s": "x", "o": {"k": 1}, "t": true, "e": "é😀"}, "b": 1})"));
  testsupport::MemoryTree newData(parse(R"({"a": {"n": 4, "s": "pending", "l": [1, 2]}})"));
  RuleContext context;
  context.auth = parse(R"({"uid": "U1", "token": {"admin": true}})");
  context.location = {"a"};
  context.variables = {{"$id", "a"}};
  context.data = &data;
  context.newData = &newData;
  context.now = kNow;
  for (const Case& c : cases) {
    auto rule = RuleExpression::parse(c.rule, RuleKind::write, {"$id"});
    ASSERT_TRUE(rule.ok()) << c.rule << ": " << rule.error();
    EXPECT_EQ(rule.value().evaluate(context), c.expected) << c.rule;
  }
}

TEST(RuleExpressionTest, SnapshotsAuthAndComparisons) {
  expectOnSmallTree({
      {"auth != null", true},
      {"auth.uid == 'U1'", true},
      {"auth.uid === \"U2\"", false},
      {"auth.token.admin == true", true},
      {"auth.token.missing == null", true},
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
      {"data.hasChild('o')", true},
      {"data.hasChild('o/k')", true},
      {"data.hasChild('nope')", false},
      {"data.child('t').val() == true", true},
      {"newData.child('s').val() == 'pending'", true},
      {"newData.child('n').val() != data.child('n').val()", true},
      {"data.parent().child('b').val() == 1", true},
      {"data.child('o').child('k').parent().parent().child('n').val() == 3", true},
      {"root.child('b').val() == 1", true},
      {"root.child('a/n').val() == 3", true},
      {"$id == 'a'", true},
      {"false || (true && !false)", true},
      {"now == 1700000000000", true},
  });
}

TEST(RuleExpressionTest, TypeTests) {
  expectOnSmallTree({
      {"data.child('s').isString()", true},
      {"data.child('n').isString()", false},
      {"data.child('n').isNumber()", true},
      {"data.child('s').isNumber()", false},
      {"data.child('t').isBoolean()", true},
      {"data.child('n').isBoolean()", false},
      {"data.child('o').isString() || data.child('o').isNumber() || data.child('o').isBoolean()", false},
      {"data.child('missing').isString() || data.child('missing').isNumber()", false},
      {"newData.child('l').isString()", false},
      {"newData.child('l').hasChildren(['0', '1'])", true},
  });
}

TEST(RuleExpressionTest, ArithmeticAndPrecedence) {
  expectOnSmallTree({
      {"1 + 2 * 3 == 7", true},
      {"(1 + 2) * 3 == 9", true},
      {"10 - 4 - 3 == 3", true},
      {"7 / 2 == 3.5", true},
      {"10 % 4 == 2", true},
      {"-3 < 0", true},
      {"- -3 == 3", true},
      {"-data.child('n').val() == -3", true},
      {"data.child('n').val() * 1000 + 1 == 3001", true},
      {"now / 1000 - 172800 < 1700000000", true},
      {"1e3 == 1000", true},
      {"2.5e-1 == 0.25", true},
      {"'a' + 'b' == 'ab'", true},
      {"'/' + $id + '?' == '/a?'", true},
      {"!false == true", true},  // (!false) == true, as in JavaScript
      {"1 < 2 == true", true},   // (1 < 2) == true
      {"true || false && false", true},
      // Errors: the whole rule is false, whatever surrounds them.
      {"1 / 0 > 0", false},
      {"!(1 / 0 > 0)", false},
      {"5 % 0 == 0", false},
      {"1e308 * 10 > 0", false},
      {"'a' + 1 == 'a1'", false},
      {"1 + true == 2", false},
      {"-'a' == 0", false},
      {"data.child('s').val() - 1 == 0", false},
      {"data.child('o').val() + 1 > 0", false},
  });
}

TEST(RuleExpressionTest, Strings) {
  expectOnSmallTree({
      {"'abc'.length == 3", true},
      {"''.length == 0", true},
      {"data.child('e').val().length == 3", true},  // é is one unit, 😀 two, as JavaScript counts
      {"data.child('s').val().contains('x')", true},
      {"'https://t.me/abc?x'.contains('/abc?')", true},
      {"'aaab'.contains('aab')", true},
      {"'abc'.contains('')", true},
      {"'abc'.contains('abcd')", false},
      {"'abc'.beginsWith('ab')", true},
      {"'abc'.beginsWith('bc')", false},
      {"'abc'.endsWith('bc')", true},
      {"'abc'.endsWith('ab')", false},
      {"auth.uid.beginsWith('U')", true},
      {"'abc'.matches(/b/)", true},
      {"'abc'.matches(/^b/)", false},
      {"'abc'.matches(/^a.c$/)", true},
      {"'ABC'.matches(/^abc$/)", false},
      {"'ABC'.matches(/^abc$/i)", true},
      {"'a_1'.matches(/^\\w+$/)", true},
      {"'a-1'.matches(/^\\w+$/)", false},
      {"'12'.matches(/^\\d{2}$/)", true},
      {"'1 2'.matches(/\\s/)", true},
      {"'12'.matches(/\\D/)", false},
      {"'a/b'.matches(/^a\\/b$/)", true},
      {"'a.b'.matches(/^a\\.b$/)", true},
      {"'axb'.matches(/^a\\.b$/)", false},
      {"'a]b'.matches(/^a[\\]x]b$/)", true},
      {"'a-b'.matches(/^a[^/x]b$/)", true},
      {"'ab'.matches(/^(ab|cd)$/)", true},
      {"'abab'.matches(/^(ab)*$/)", true},
      {"'é'.matches(/^.$/)", true},
      // Strings only: anything else is an error, and the rule is false.
      {"data.child('n').val().length > 0", false},
      {"!(data.child('n').val().length > 0)", false},
      {"data.child('o').val().length > 0", false},
      {"data.child('missing').val().length == 0", false},
      {"data.child('n').val().contains('3')", false},
      {"data.child('n').val().matches(/3/)", false},
      {"'abc'.contains(1)", false},
      {"'abc'.beginsWith(null)", false},
  });
}

TEST(RuleExpressionTest, ErrorsMakeTheRuleFalse) {
  expectOnSmallTree({
      // Ordering different kinds, ! of a non-boolean, a non-boolean outcome, a snapshot compared.
      {"data.child('s').val() > 0", false},
      {"!data.child('n').val()", false},
      {"data.child('n').val()", false},
      {"data.child('s').val() > 0 || true", false},
      {"data.child('') .exists()", false},
      {"data.child('a//b').exists()", false},
      {"data.hasChildren([1])", false},
      {"root.parent().exists()", false},
      {"data.parent().parent().exists()", false},
      {"auth.missing.deeper == null", false},
      // An error on the right of && or || counts only when the right side is reached.
      {"false && 1 / 0 > 0", false},
      {"true || 1 / 0 > 0", true},
  });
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
  struct Refusal {
    std::string rule;
    RuleKind kind;
    const char* reason;
  };
  const std::vector<Refusal> cases = {
      {"auth != null ? true : false", RuleKind::write, "\"?\""},
      {"data.val().replace('a', 'b') == 'b'", RuleKind::write, "replace()"},
      {"data.val().toLowerCase() == 'a'", RuleKind::write, "toLowerCase()"},
      {"data.getPriority() == null", RuleKind::write, "getPriority()"},
      {"data.foo == 1", RuleKind::write, ".foo"},
      {"data.val().foo == 1", RuleKind::write, ".foo on a value"},
      {"query.limitToFirst == 1", RuleKind::read, "limitToFirst"},
      {"newData.exists()", RuleKind::read, "newData"},
      {"query.equalTo != null", RuleKind::write, "query"},
      {"$other == 'x'", RuleKind::write, "$other"},
      {"data.hasChildren('a')", RuleKind::write, "list of names"},
      {"'a'.matches('a')", RuleKind::write, "matches takes a /pattern/"},
      {"'a'.contains()", RuleKind::write, "contains takes one text"},
      {"/a/", RuleKind::write, "needs a value"},
      {"/a/ == 'a'", RuleKind::write, "needs a value"},
      {"auth != null &&", RuleKind::write, "ends too early"},
      {"'open", RuleKind::write, "not closed"},
      {"'a'.matches(/open)", RuleKind::write, "not closed"},
      {"data.child('a')", RuleKind::write, "needs a value"},
      {"data == null", RuleKind::write, "needs a value beside =="},
      {"1.2.3 == 1", RuleKind::write, "malformed number"},
      {"data.child('a') + 1 == 1", RuleKind::write, "needs a value beside +"},
      {"uid == 'x'", RuleKind::write, "uses uid"},
      // Patterns beyond the language's part of regular expressions.
      {"'a'.matches(/\\ba/)", RuleKind::write, "\\b is not part"},
      {"'a'.matches(/\\1/)", RuleKind::write, "\\1 is not part"},
      {"'a'.matches(/a^b/)", RuleKind::write, "^ may only begin"},
      {"'a'.matches(/a$b/)", RuleKind::write, "$ may only end"},
      {"'a'.matches(/(?i)a/)", RuleKind::write, "(? groups"},
      {"'a'.matches(/a/g)", RuleKind::write, "only /i"},
      {"'a'.matches(/[]a/)", RuleKind::write, "empty character class"},
      {"'a'.matches(/[a/)", RuleKind::write, "not closed"},
      {"'a'.matches(/a{1001}/)", RuleKind::write, "does not compile"},
      {"'a'.matches(/((a{100}){100}){100}/)", RuleKind::write, "does not compile"},
      {"'a'.matches(/" + std::string(1025, 'a') + "/)", RuleKind::write, "longer than 1024"},
      // Bounds on the expression itself.
      {"true || " + std::string(8200, ' ') + "false", RuleKind::write, "longer than 8192"},
      {std::string(150, '(') + "true" + std::string(150, ')'), RuleKind::write, "levels deep"},
      {std::string(150, '!') + "true", RuleKind::write, "levels deep"},
      {[] {
         std::string chain = "true";
         for (int i = 0; i < 120; ++i) chain += " && true";
         return chain;
       }(),
       RuleKind::write, "steps deep"},
  };
  for (const auto& c : cases) {
    const auto rule = RuleExpression::parse(c.rule, c.kind, {"$id"});
    ASSERT_FALSE(rule.ok()) << c.rule;
    EXPECT_EQ(rule.kind(), platform::ErrorKind::Invalid) << c.rule;
    EXPECT_NE(rule.error().find(c.reason), std::string::npos) << c.rule.substr(0, 80) << " → " << rule.error();
  }
}

}  // namespace
