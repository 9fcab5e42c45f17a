// The work the rules do for a write, counted (rule evaluations, nodes read from the data
// source) for writes naming many children: it grows with the write, never faster. And the tree
// after the writes, as the rules see it.
#include <gtest/gtest.h>

#include <string>

#include "platform/json/JsonValue.h"
#include "service/rules/AccessCheck.h"
#include "tests/service/MemoryTree.h"
#include "tests/service/RulesTestSupport.h"

namespace {

using platform::json::Object;
using platform::json::Value;
using namespace service::rules;
using namespace testsupport;

constexpr size_t kChildren = 16'000;

std::string secondsNow() { return std::to_string(kRulesNowSeconds); }

// PATCH /channelRequest/NEW.json with a well-formed request's fields and kChildren more.
TEST(RuleWorkTest, ARequestNamingManyChildrenIsRefusedAfterAFewEvaluations) {
  Object body = *parseJson(R"({"channel": {"id": "NEW", "categoryId": "tech", "terms": ["New"], "username": "new",
      "shareLink": "https://t.me/new", "origin": "user", "timestamp": )" +
                           secondsNow() + R"(, "order": 0},
      "device": "D1", "status": "pending", "timestamp": )" +
                           secondsNow() + "}")
                     .asObject();
  for (size_t i = 0; i < kChildren; ++i) body.appendUnique("x" + std::to_string(i), Value::string("v"));
  const auto writes = patchWrites("channelRequest/NEW", Value::object(std::move(body)));
  ASSERT_EQ(writes.size(), kChildren + 4);
  MemoryTree data(parseJson(R"({"categories": {"tech": {"title": "Tech"}}})"));
  const Judgement judgement = judgeWrite(repositoryRules(), deviceAuth(), writes, data);
  EXPECT_FALSE(judgement.allowed);
  EXPECT_EQ(judgement.withoutData, Verdict::refused);
  // The .write once for all the writes; the request's own fields; the first extra child.
  EXPECT_LE(judgement.work.evaluations, 32u);
  EXPECT_LE(judgement.work.dataReads, 4u);
  EXPECT_LE(judgement.workWithoutData.evaluations, 32u);
}

// Rules that let every child through, so that each is judged: one .validate per child, one
// read of the data per child (the rule reads its own node's old value), whether the children
// come as many writes or inside one. The counts are exact at any size; a quarter of the attack's
// keeps the test quick.
TEST(RuleWorkTest, RulesJudgingEveryChildDoSoOncePerChild) {
  constexpr size_t kChildren = 4'000;
  const RulesFile rules = rulesFrom(R"j({"rules": {"bulk": {"$id": {
      ".write": "auth != null && !data.exists() && newData.child('k0').exists()",
      ".validate": "newData.hasChildren(['k0', 'k1'])",
      "$child": {".validate": "newData.isString() && newData.parent().child('k0').isString() && newData.val().length < 16 && !data.exists()"}
  }}}})j");
  Object children;
  for (size_t i = 0; i < kChildren; ++i) children.appendUnique("k" + std::to_string(i), Value::string("v"));
  const Value value = Value::object(std::move(children));
  struct Form {
    const char* what;
    std::vector<PlannedWrite> writes;
  };
  const Form forms[] = {
      {"a PATCH naming each child", patchWrites("bulk/NEW", value)},
      {"a PUT of them all", putWrites("bulk/NEW", value)},
  };
  for (const Form& form : forms) {
    MemoryTree data(parseJson(R"({"other": 1})"));
    const Judgement judgement = judgeWrite(rules, deviceAuth(), form.writes, data);
    EXPECT_TRUE(judgement.allowed) << form.what;
    EXPECT_EQ(judgement.withoutData, Verdict::undecided) << form.what;
    EXPECT_EQ(judgement.work.evaluations, kChildren + 2) << form.what;
    EXPECT_LE(judgement.work.dataReads, kChildren + 2) << form.what;
    EXPECT_EQ(judgement.workWithoutData.evaluations, kChildren + 2) << form.what;
  }
}

TEST(RuleWorkTest, TheTreeAfterTheWrites) {
  MemoryTree base(parseJson(R"({"a": {"x": 1, "y": 2}, "b": {"c": {"d": 1}, "e": 2}})"));
  struct Case {
    const char* what;
    std::vector<PlannedWrite> writes;
    const char* path;
    const char* expected;
  };
  const auto at = [](const char* path, const char* value) {
    return PlannedWrite{platform::services::splitSlashPath(path), platform::services::storedForm(parseJson(value))};
  };
  const Case cases[] = {
      {"a child added", {at("a/z", "3")}, "a", R"({"x": 1, "y": 2, "z": 3})"},
      {"a child replaced", {at("a/x", R"({"p": true})")}, "a", R"({"x": {"p": true}, "y": 2})"},
      {"a child removed", {at("a/x", "null")}, "a", R"({"y": 2})"},
      {"every child removed", {at("a/x", "null"), at("a/y", "null")}, "", R"({"b": {"c": {"d": 1}, "e": 2}})"},
      {"deep inside a write", {at("b", R"({"c": {"d": 5}})")}, "b/c/d", "5"},
      {"beside the writes", {at("a/x", "7")}, "b/c", R"({"d": 1})"},
      {"a later write inside an earlier one", {at("a", R"({"q": 1})"), at("a/r", "2")}, "a", R"({"q": 1, "r": 2})"},
      {"a later write above earlier ones", {at("a/r", "2"), at("a", R"({"q": 1})")}, "a", R"({"q": 1})"},
      {"a node under a plain value", {at("b/e/f", "1")}, "b", R"({"c": {"d": 1}, "e": {"f": 1}})"},
  };
  for (const Case& c : cases) {
    WrittenTree after(base, c.writes);
    EXPECT_EQ(after.nodeAt(platform::services::splitSlashPath(c.path)),
              platform::services::storedForm(parseJson(c.expected)))
        << c.what;
  }
  Object many;
  for (size_t i = 0; i < kChildren; ++i) many.appendUnique("k" + std::to_string(i), Value::integer(static_cast<int64_t>(i)));
  const auto writes = patchWrites("a", Value::object(std::move(many)));
  WrittenTree after(base, writes);
  const Value node = after.nodeAt(std::vector<std::string>{"a"});
  ASSERT_TRUE(node.asObject());
  EXPECT_EQ(node.asObject()->size(), kChildren + 2);
  EXPECT_EQ(after.nodeAt(std::vector<std::string>{"a", "k15999"}), Value::integer(15999));
}

// The call the write route makes today: newData as a WrittenTree (or any tree), `now` from the
// machine's clock.
TEST(RuleWorkTest, TheCheckOnAGivenTreeAfterTheWrites) {
  const RulesFile rules = repositoryRules();
  const std::string now = std::to_string(systemNowMillis() / 1000);
  const Value request = parseJson(R"({"channel": {"id": "N1", "categoryId": "tech", "terms": ["New"], "username": "new",
      "shareLink": "https://t.me/new", "origin": "user", "timestamp": )" +
                                  now + R"(, "order": 0},
      "device": "D1", "status": "pending", "timestamp": )" +
                                  now + "}");
  const char* tree = R"({"categories": {"tech": {"title": "Tech"}}, "channelRequest": {"R1": {"status": "pending"}}})";
  for (const char* key : {"N1", "R1"}) {
    Value body = request;
    body = platform::services::withNodeSet(body, std::vector<std::string>{"channel", "id"}, Value::string(key));
    const auto writes = patchWrites(std::string("channelRequest/") + key, body);
    MemoryTree data(parseJson(tree));
    WrittenTree written(data, writes);
    MemoryTree whole(platform::services::withNodeSet(parseJson(tree), std::vector<std::string>{"channelRequest", key},
                                                     platform::services::storedForm(body)));
    const bool expected = std::string(key) == "N1";
    EXPECT_EQ(canWrite(rules, deviceAuth(), writes, data, written), expected) << key;
    EXPECT_EQ(canWrite(rules, deviceAuth(), writes, data, whole), expected) << key;
  }
}

}  // namespace
