/*
 * Checks the pure rules behind the tree database, calling each function directly with no store or
 * file. The rules are: which keys are valid, how slash paths split, and the depth limit. They also
 * cover how written values become stored form and are read back, equality filtering of children,
 * and how an update is planned into node writes. parse fails the test on bad JSON. text serialises
 * a value for comparison and gives "(not finite)" where serialisation yields nothing.
 */
#include <gtest/gtest.h>

#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeUpdate.h"
#include "platform/services/database/TreeValues.h"

namespace {

using platform::json::Object;
using platform::json::Value;
using namespace platform::services;

Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value();
}

std::string text(const Value& value) { return platform::json::serialize(value).value_or("(not finite)"); }

TEST(TreeKeysTest, KeysTheDatabaseRefuses) {
  // 768 characters is accepted here; 769 is refused below.
  for (const std::string& key : std::vector<std::string>{"a", "é", "with space", "under_score-dash", std::string(768, 'k')}) {
    EXPECT_TRUE(isValidKey(key)) << key;
  }
  // Refused: the empty key, the characters . # $ [ ] /, NUL, control characters such as tab and
  // DEL, and keys that are too long.
  for (const std::string& key : std::vector<std::string>{"", "a.b", "a#", "$a", "a[0]", "]", "a/b", std::string("nul\0x", 5), "tab\t",
                                "del\x7f", std::string(769, 'k')}) {
    EXPECT_FALSE(isValidKey(key)) << key;
  }
  EXPECT_EQ(splitSlashPath("/a/b/"), (std::vector<std::string>{"a", "b"}));
  // Leading and trailing slashes are dropped, but a doubled slash leaves an empty segment, which
  // isValidKey refuses.
  EXPECT_EQ(splitSlashPath("a//b"), (std::vector<std::string>{"a", "", "b"}));
  // A path of 33 segments is a problem; 32 is not.
  EXPECT_TRUE(pathProblem(std::vector<std::string>(33, "k")));
  EXPECT_FALSE(pathProblem(std::vector<std::string>(32, "k")));
}

// What a value written reads back as: stored form (no nulls, no empties, lists kept by
// position), then the list rule.
TEST(TreeValuesTest, WrittenValuesReadBackAsTheHostedDatabaseGivesThem) {
  struct Case {
    const char* written;
    const char* read;  // "null": nothing stored
  };
  // Trace of [null,null,"c"]: the stored form drops the nulls and keeps only index 2. One filled
  // position out of three is not more than half, so it reads back as an object keyed "2".
  for (const Case& c : std::initializer_list<Case>{
           {R"({"a":1,"b":null})", R"({"a":1})"},
           {R"({"a":{},"b":[],"c":{"d":null}})", "null"},
           {R"(["x",null,"z"])", R"(["x",null,"z"])"},               // a null keeps its position
           {R"([null,null,"c"])", R"({"2":"c"})"},                    // 1 of 3 positions: an object
           {R"({"0":"a","1":"b","2":"c"})", R"(["a","b","c"])"},      // an object keyed by positions
           {R"({"0":"a","2":"c"})", R"(["a",null,"c"])"},             // 2 of 3 positions
           {R"({"1":"b"})", R"({"1":"b"})"},                          // 1 of 2 positions: not more than half
           {R"({"0":"a","01":"b"})", R"({"0":"a","01":"b"})"},        // "01" is not an integer key
           {R"({"0":"a","x":"b"})", R"({"0":"a","x":"b"})"},
           {R"({"s":[{"u":"1"},{"u":"2"}]})", R"({"s":[{"u":"1"},{"u":"2"}]})"},
           {R"({"t":["a",{},"c"]})", R"({"t":["a",null,"c"]})"},
           {R"(3.5)", "3.5"},
           {R"("")", R"("")"},
       }) {
    // A case whose read is "null" expects the literal text null, meaning nothing was stored.
    EXPECT_EQ(text(readForm(storedForm(parse(c.written)))), c.read == std::string("null") ? "null" : text(parse(c.read)))
        << c.written;
  }
  // Nested empty objects collapse all the way up to null.
  EXPECT_TRUE(storedForm(parse(R"({"a":{"b":{}}})")).isNull());
}

TEST(TreeValuesTest, EqualToComparesTextExactlyAndKeysResultsAsObjects) {
  // Equality is exact text: "X" does not match "x", and the number 1 does not match the string
  // "1". The matches keep their positions 0 and 2 as object keys.
  const Value list = parse(R"([{"d":"x"},{"d":"X"},{"d":"x"}])");
  EXPECT_EQ(childrenWhereEqual(list, "d", "x"), parse(R"({"0":{"d":"x"},"2":{"d":"x"}})"));
  EXPECT_TRUE(childrenWhereEqual(parse(R"({"a":{"d":1}})"), "d", "1").isNull());
}

TEST(TreeUpdateTest, MultiLevelKeysAreSplitAndEverySegmentChecked) {
  // "a/b" is split into two segments. "c" holds only a null member, so it normalises to null and
  // becomes a removal.
  const auto planned = planUpdate(std::vector<std::string>{"root"},
                                  Object{{"a/b", Value::integer(1)}, {"c", parse(R"({"d":null})")}});
  ASSERT_TRUE(planned.ok()) << planned.error();
  const std::vector<NodeWrite>& writes = planned.value();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].path, (std::vector<std::string>{"root", "a", "b"}));
  EXPECT_EQ(writes[1].path, (std::vector<std::string>{"root", "c"}));
  EXPECT_TRUE(writes[1].value.isNull()) << "a value that normalises to nothing removes the node";

  struct Refused {
    std::vector<std::string> path;
    Object values;
  };
  Value deep = Value::integer(1);
  // Wraps 1 in 31 objects, giving 31 levels of keys below x.
  for (int i = 0; i < 31; ++i) deep = Value::object(Object{{"k", deep}});  // 31 levels
  // Refused, in order: an empty segment, a refused character, an empty key, a refused nested key,
  // an infinite number, and one write inside another. Then a path too deep, and a refused base
  // segment.
  for (const Refused& r : std::initializer_list<Refused>{
           {{"a"}, Object{{"b//c", Value::integer(1)}}},
           {{"a"}, Object{{"b.c", Value::integer(1)}}},
           {{"a"}, Object{{"", Value::integer(1)}}},
           {{"a"}, Object{{"x", parse(R"({"bad$key":1})")}}},
           {{"a"}, Object{{"x", Value::number(std::numeric_limits<double>::infinity())}}},
           {{"a"}, Object{{"b", Value::integer(1)}, {"b/c", Value::integer(2)}}},  // one inside the other
           {{"a", "b"}, Object{{"x", deep}}},                                     // 2 + 1 + 31 levels
           {{"a#"}, Object{{"x", Value::integer(1)}}},
       }) {
    const auto refused = planUpdate(r.path, r.values);
    ASSERT_FALSE(refused.ok()) << joinPath(r.path);
    EXPECT_EQ(refused.kind(), platform::ErrorKind::Invalid) << joinPath(r.path);
    EXPECT_FALSE(refused.error().empty());
  }
  // 0 path segments, plus x, plus 31 levels, makes exactly 32, so the update is accepted.
  const auto deepest = planUpdate(std::vector<std::string>{}, Object{{"x", deep}});
  EXPECT_TRUE(deepest.ok()) << deepest.error();
}

}  // namespace
