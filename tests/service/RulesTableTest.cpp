// The repository's rules file, judged as a table: caller × operation × path → allowed or not.
#include <gtest/gtest.h>

#include "platform/runtime/ReadFile.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeUpdate.h"
#include "platform/services/database/TreeValues.h"
#include "service/rules/AccessCheck.h"
#include "service/rules/RulesFile.h"
#include "tests/service/MemoryTree.h"

namespace {

using platform::json::Value;
using namespace service::rules;

Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.value();
}

RulesFile repositoryRules() {
  auto rules = RulesFile::parse(platform::readFile(WRENFOLD_SOURCE_DIR "/resources/database.rules.json").value());
  if (!rules.ok()) ADD_FAILURE() << rules.error();
  return std::move(rules).value();
}

const char* kTree = R"({
  "categories": {"tech": {"title": "Tech"}},
  "channels": {"c1": {"username": "a", "categoryId": "tech"}},
  "stickers": {"p1": {"title": "Pack", "timestamp": 1}},
  "channelRequest": {"R1": {"device": "D1", "status": "pending", "timestamp": 5,
                            "channel": {"id": "R1", "username": "u"}}},
  "stickerOrder": {"O1": {"device": "D1", "status": "pending"}}
})";

std::string request(const std::string& key, const std::string& change = "") {
  std::string text = R"({"channel": {"id": ")" + key + R"(", "categoryId": "tech", "terms": ["New", "Tech"],
      "username": "new", "shareLink": "https://t.me/new", "origin": "user", "timestamp": 4.5, "order": 0},
      "device": "D1", "status": "pending", "timestamp": 5.5)";
  return text + change + "}";
}

std::string order(const std::string& change = "") {
  return R"({"package": "personal", "stickerName": "Cat", "telegramUsername": "me", "description": "",
      "photoUpload": false, "device": "D1", "status": "pending", "timestamp": 7)" + change + "}";
}

enum class Caller { nobody, device };
enum class Op { read, patch, put };

struct Case {
  Caller caller;
  Op op;
  std::string path;
  std::string body;  // a write's body; for a read, "CHILD=VALUE" as an equal-to query
  bool allowed;
};

bool decide(const RulesFile& rules, const Case& c) {
  testsupport::MemoryTree data(parse(kTree));
  const Value auth = c.caller == Caller::device ? parse(R"({"uid": "U1", "provider": "anonymous"})") : Value();
  const auto path = platform::services::splitSlashPath(c.path);
  if (c.op == Op::read) {
    ReadQuery query;
    if (const size_t eq = c.body.find('='); eq != std::string::npos) {
      query.orderByChild = c.body.substr(0, eq);
      query.equalTo = Value::string(c.body.substr(eq + 1));
    }
    return canRead(rules, auth, path, query, data);
  }
  std::vector<PlannedWrite> writes;
  if (c.op == Op::put) {
    writes.push_back({path, platform::services::storedForm(parse(c.body))});
  } else {
    auto planned = platform::services::planUpdate(path, *parse(c.body).asObject());
    if (!planned.ok()) {
      ADD_FAILURE() << planned.error();
      return false;
    }
    for (auto& write : planned.value()) writes.push_back({write.path, write.value});
  }
  WrittenTree newData(data, writes);
  return canWrite(rules, auth, writes, data, newData);
}

TEST(RulesTableTest, RepositoryRules) {
  const RulesFile rules = repositoryRules();
  const Caller nobody = Caller::nobody, device = Caller::device;
  const std::vector<Case> cases = {
      // Reading the directory: anyone signed in.
      {nobody, Op::read, "categories", "", false},
      {device, Op::read, "categories", "", true},
      {device, Op::read, "channels", "", true},
      {device, Op::read, "channels", "username=a", true},
      {device, Op::read, "channels/c1", "", true},
      {device, Op::read, "stickers", "", true},
      {device, Op::read, "", "", false},
      // Requests: only a device's own, as an equal-to query on `device`.
      {device, Op::read, "channelRequest", "", false},
      {device, Op::read, "channelRequest", "device=D1", true},
      {nobody, Op::read, "channelRequest", "device=D1", false},
      {device, Op::read, "channelRequest", "username=u", false},
      {device, Op::read, "channelRequest/R1", "", false},
      {device, Op::read, "stickerOrder", "", false},
      // Creating a request: a new key, status pending, the shape of a request and nothing else.
      {device, Op::patch, "channelRequest/N1", request("N1"), true},
      {device, Op::put, "channelRequest/N1", request("N1"), true},
      {device, Op::patch, "", "{\"channelRequest/N1\": " + request("N1") + "}", true},
      {nobody, Op::patch, "channelRequest/N1", request("N1"), false},
      {device, Op::patch, "channelRequest/R1", request("R1"), false},
      {device, Op::patch, "channelRequest/N1", request("N1", R"(, "status": "approved")"), false},
      {device, Op::patch, "channelRequest/N1", request("N1", R"(, "extra": 1)"), false},
      {device, Op::patch, "channelRequest/N1", request("N1", R"(, "timestamp": null)"), false},
      {device, Op::patch, "channelRequest/N1", request("N1", R"(, "timestamp": "soon")"), false},
      {device, Op::patch, "channelRequest/N1", request("N2"), false},
      {device, Op::patch, "channelRequest/N1",
       request("N1", R"(, "channel": {"id": "N1", "categoryId": "tech", "terms": ["x"], "username": "n",
           "shareLink": "l", "origin": "user", "timestamp": 1, "order": 0, "admin": true})"),
       false},
      {device, Op::patch, "channelRequest/N1",
       request("N1", R"(, "channel": {"id": "N1", "categoryId": "tech", "terms": [3], "username": "n",
           "shareLink": "l", "origin": "user", "timestamp": 1, "order": 0})"),
       false},
      {device, Op::patch, "channelRequest/N1", R"({"status": "pending"})", false},
      {device, Op::patch, "", "{\"channelRequest/N1\": " + request("N1") + R"(, "channels/x": {"username": "x"}})",
       false},
      // Changing or removing what exists, and writing anything else: never.
      {device, Op::patch, "channelRequest/R1", R"({"status": "approved"})", false},
      {device, Op::put, "channelRequest/R1/status", R"("pending")", false},
      {device, Op::put, "channelRequest/R1", "null", false},
      {device, Op::put, "channelRequest/N1", "null", false},
      {device, Op::patch, "channels/c2", R"({"username": "b"})", false},
      {device, Op::patch, "categories", R"({"x": {"title": "X"}})", false},
      {device, Op::put, "", R"({"a": 1})", false},
      // Sticker orders: created likewise.
      {device, Op::patch, "stickerOrder", "{\"O2\": " + order() + "}", true},
      {nobody, Op::patch, "stickerOrder", "{\"O2\": " + order() + "}", false},
      {device, Op::patch, "stickerOrder", "{\"O1\": " + order() + "}", false},
      {device, Op::patch, "stickerOrder", "{\"O2\": " + order(R"(, "package": "deluxe")") + "}", false},
      {device, Op::patch, "stickerOrder", "{\"O2\": " + order(R"(, "price": 0)") + "}", false},
      {device, Op::patch, "stickerOrder", "{\"O2\": " + order(R"(, "status": "done")") + "}", false},
      {device, Op::patch, "stickerOrder/O1", R"({"status": "done"})", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide(rules, c), c.allowed)
        << (c.caller == Caller::device ? "device " : "nobody ")
        << (c.op == Op::read ? "reads " : c.op == Op::patch ? "patches " : "puts ") << "/" << c.path << " " << c.body;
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
    const char* file;
    const char* reason;
  } cases[] = {
      {R"j({"rules": {"a": {".read": "root.child('x').exists()"}}})j", "/a/.read"},
      {R"j({"rules": {"a": {".write": "newData.isNumber()"}}})j", "isNumber()"},
      {R"j({"rules": {"a": {".value": 1}}})j", ".value"},
      {R"j({"rules": {"a": {"b": {".indexOn": "x"}}}})j", "directly below the root"},
      {R"j({"rules": {"a": {"$x": {}, "$y": {}}}})j", "one wildcard"},
      {R"j({"rules": {"a": {".read": 1}}})j", "string or a boolean"},
      {R"j({"rules": {}, "other": 1})j", "one member"},
      {R"j({"rules": )j", ""},
  };
  for (const auto& c : cases) {
    const auto rules = RulesFile::parse(c.file);
    ASSERT_FALSE(rules.ok()) << c.file;
    EXPECT_EQ(rules.kind(), platform::ErrorKind::Invalid) << c.file;
    EXPECT_NE(rules.error().find(c.reason), std::string::npos) << c.file << " → " << rules.error();
  }
}

}  // namespace
