// The repository's rules file, judged as tables: who may read and write what, what is refused
// without reading the data, and rules files that use more than the service evaluates.
#include <gtest/gtest.h>

#include "tests/service/RulesTableFixture.h"

namespace {

using platform::json::Value;
using namespace service::rules;
using namespace testsupport;

TEST(RulesTableTest, Reads) {
  const RulesFile rules = repositoryRules();
  struct Case {
    Caller caller;
    const char* path;
    const char* query;  // "CHILD=VALUE": an equal-to query
    bool allowed;
  } cases[] = {
      {Caller::nobody, "categories", "", false},
      {Caller::device, "categories", "", true},
      {Caller::device, "channels", "", true},
      {Caller::device, "channels", "username=a", true},
      {Caller::device, "channels/c1", "", true},
      {Caller::device, "stickers", "", true},
      {Caller::device, "", "", false},
      // Requests: only a device's own, as an equal-to query on `device`.
      {Caller::device, "channelRequest", "", false},
      {Caller::device, "channelRequest", "device=D1", true},
      {Caller::nobody, "channelRequest", "device=D1", false},
      {Caller::device, "channelRequest", "username=u", false},
      {Caller::device, "channelRequest/R1", "", false},
      {Caller::device, "stickerOrder", "", false},
  };
  for (const Case& c : cases) {
    MemoryTree data(parseJson(kTree));
    ReadQuery query;
    const std::string text = c.query;
    if (const size_t eq = text.find('='); eq != std::string::npos) {
      query.orderByChild = text.substr(0, eq);
      query.equalTo = Value::string(text.substr(eq + 1));
    }
    const Value auth = c.caller == Caller::device ? deviceAuth() : Value();
    EXPECT_EQ(canRead(rules, auth, platform::services::splitSlashPath(c.path), query, data, kRulesNowMillis), c.allowed)
        << c.path << " " << c.query;
  }
}

TEST(RulesTableTest, Writes) {
  struct Case {
    const char* what;
    std::vector<PlannedWrite> writes;
    Caller caller;
    bool allowed;
  };
  const std::vector<Case> cases = {
      // Creating a request: a new key, the shape of a request and nothing else.
      {"a request", patchWrites("channelRequest/N1", request("N1")), Caller::device, true},
      {"a request put whole", putWrites("channelRequest/N1", request("N1")), Caller::device, true},
      {"a request from the root", patchWrites("", object({{"channelRequest/N1", request("N1")}})), Caller::device, true},
      {"a request field by field",
       patchWrites("channelRequest", object({{"N1/channel", *request("N1").find("channel")},
                                             {"N1/device", Value::string("D-1")},
                                             {"N1/status", Value::string("pending")},
                                             {"N1/timestamp", Value::number(kRulesNowSeconds)}})),
       Caller::device, true},
      {"a request by nobody", patchWrites("channelRequest/N1", request("N1")), Caller::nobody, false},
      {"a request over an existing one", patchWrites("channelRequest/R1", request("R1")), Caller::device, false},
      {"a request whose key is too long",
       patchWrites("channelRequest/" + std::string(65, 'K'), request(std::string(65, 'K'))), Caller::device, false},
      {"a request with a key of other characters", patchWrites("channelRequest/N~1", request("N~1")), Caller::device, false},
      {"only a status", patchWrites("channelRequest/N1", parseJson(R"({"status": "pending"})")), Caller::device, false},
      {"a request and a channel",
       patchWrites("", object({{"channelRequest/N1", request("N1")}, {"channels/x", parseJson(R"({"username": "x"})")}})),
       Caller::device, false},
      // Changing or removing what exists, and writing anything else: never.
      {"approving a request", patchWrites("channelRequest/R1", parseJson(R"({"status": "approved"})")), Caller::device,
       false},
      {"rewriting a status", putWrites("channelRequest/R1/status", Value::string("pending")), Caller::device, false},
      {"removing a request", putWrites("channelRequest/R1", Value()), Caller::device, false},
      {"removing nothing", putWrites("channelRequest/N1", Value()), Caller::device, false},
      {"a channel", patchWrites("channels/c2", parseJson(R"({"username": "b"})")), Caller::device, false},
      {"a category", patchWrites("categories", parseJson(R"({"x": {"title": "X"}})")), Caller::device, false},
      {"the root", putWrites("", parseJson(R"({"a": 1})")), Caller::device, false},
      // Sticker orders: created likewise.
      {"an order", patchWrites("stickerOrder", object({{"O2", order()}})), Caller::device, true},
      {"an order by nobody", patchWrites("stickerOrder", object({{"O2", order()}})), Caller::nobody, false},
      {"an order over an existing one", patchWrites("stickerOrder", object({{"O1", order()}})), Caller::device, false},
      {"closing an order", patchWrites("stickerOrder/O1", parseJson(R"({"status": "done"})")), Caller::device, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judgeOnTree(c.writes, c.caller).allowed, c.allowed) << c.what;
  }
}

TEST(RulesTableTest, RefusedWithoutTheData) {
  struct Case {
    const char* what;
    std::vector<PlannedWrite> writes;
    Caller caller;
    Verdict expected;
  };
  const auto requestWith = [](const std::string& path, const std::string& value) {
    return patchWrites("channelRequest/N1", with(request("N1"), path, value));
  };
  const std::vector<Case> cases = {
      {"by nobody", patchWrites("channelRequest/N1", request("N1")), Caller::nobody, Verdict::refused},
      {"a channel", patchWrites("channels/x", parseJson(R"({"username": "x"})")), Caller::device, Verdict::refused},
      {"the root", putWrites("", parseJson(R"({"a": 1})")), Caller::device, Verdict::refused},
      {"a removal", putWrites("channelRequest/R1", Value()), Caller::device, Verdict::refused},
      {"a status", requestWith("status", "\"approved\""), Caller::device, Verdict::refused},
      {"a username object", requestWith("channel/username", R"({"x": 1})"), Caller::device, Verdict::refused},
      {"a device object", requestWith("device", R"({"x": 1})"), Caller::device, Verdict::refused},
      {"a categoryId object", requestWith("channel/categoryId", R"({"x": 1})"), Caller::device, Verdict::refused},
      {"terms as a text", requestWith("channel/terms", "\"a b\""), Caller::device, Verdict::refused},
      {"a far time stamp", requestWith("timestamp", "1e20"), Caller::device, Verdict::refused},
      {"a link to another", requestWith("channel/shareLink", "\"https://t.me/other\""), Caller::device, Verdict::refused},
      {"an extra field", requestWith("extra", "1"), Caller::device, Verdict::refused},
      {"an order's package", patchWrites("stickerOrder", object({{"O2", with(order(), "package", "\"x\"")}})),
       Caller::device, Verdict::refused},
      // What only the tree can tell: whether the key exists, or what a partial write leaves out.
      {"a request", patchWrites("channelRequest/N1", request("N1")), Caller::device, Verdict::undecided},
      {"only a status", patchWrites("channelRequest/N1", parseJson(R"({"status": "pending"})")), Caller::device,
       Verdict::undecided},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judgeOnTree(c.writes, c.caller).withoutData, c.expected) << c.what;
  }
}

TEST(RulesTableTest, IndexesAreDeclaredForEveryOrderTheApplicationUses) {
  const RulesFile rules = repositoryRules();
  EXPECT_TRUE(isIndexed(rules, std::vector<std::string>{"channels"}, "username"));
  EXPECT_TRUE(isIndexed(rules, std::vector<std::string>{"channels"}, "categoryId"));
  EXPECT_TRUE(isIndexed(rules, std::vector<std::string>{"channelRequest"}, "device"));
  EXPECT_TRUE(isIndexed(rules, std::vector<std::string>{"stickers"}, "timestamp"));
  EXPECT_FALSE(isIndexed(rules, std::vector<std::string>{"channels"}, "title"));
  EXPECT_FALSE(isIndexed(rules, std::vector<std::string>{"categories"}, "order"));
}

TEST(RulesTableTest, RulesFilesThatUseMoreAreRefused) {
  struct Case {
    std::string file;
    const char* reason;
  } cases[] = {
      {R"j({"rules": {"a": {".read": "data.val().toUpperCase() == 'A'"}}})j", "/a/.read"},
      {R"j({"rules": {"a": {".write": "newData.getPriority() == 1"}}})j", "getPriority()"},
      {R"j({"rules": {"a": {".validate": "newData.val().matches(/\\bx/)"}}})j", "\\b is not part"},
      {R"j({"rules": {"a": {".value": 1}}})j", ".value"},
      {R"j({"rules": {"a": {"b": {".indexOn": "x"}}}})j", "directly below the root"},
      {R"j({"rules": {"a": {"$x": {}, "$y": {}}}})j", "one wildcard"},
      {R"j({"rules": {"a": {".read": 1}}})j", "string or a boolean"},
      {R"j({"rules": {}, "other": 1})j", "one member"},
      {R"j({"rules": )j", ""},
      {"{\"rules\": {\"a\": {\".read\": \"" + std::string(300 * 1024, ' ') + "true\"}}}", "at most 262144 bytes"},
      {[] {
         std::string nested = "{}";
         for (int i = 0; i < 45; ++i) nested = "{\"k\": " + nested + "}";
         return "{\"rules\": " + nested + "}";
       }(),
       "levels deep"},
  };
  for (const auto& c : cases) {
    const auto rules = RulesFile::parse(c.file);
    ASSERT_FALSE(rules.ok()) << c.file.substr(0, 80);
    EXPECT_EQ(rules.kind(), platform::ErrorKind::Invalid) << c.file.substr(0, 80);
    EXPECT_NE(rules.error().find(c.reason), std::string::npos) << c.file.substr(0, 80) << " → " << rules.error();
  }
}

}  // namespace
