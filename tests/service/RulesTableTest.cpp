// The repository's rules file, judged as tables: who may read and write what, every field of a
// channel request and of a sticker order (each wrong kind, length and shape refused), and the
// requests and orders the application itself makes, which must pass.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/Models/Category.h"
#include "app/Models/ChannelRequest.h"
#include "app/Models/StickerOrder.h"
#include "app/Services/ChannelInfoFetcher.h"
#include "app/ViewControllers/Channel/ChannelProposal.h"
#include "platform/runtime/Uuid.h"
#include "tests/service/MemoryTree.h"
#include "tests/service/RulesTestSupport.h"

namespace {

using platform::json::Value;
using namespace service::rules;
using namespace testsupport;

const char* kTree = R"({
  "categories": {"tech": {"title": "Tech"}},
  "channels": {"c1": {"username": "a", "categoryId": "tech"}},
  "stickers": {"p1": {"title": "Pack", "timestamp": 1}},
  "channelRequest": {"R1": {"device": "D1", "status": "pending", "timestamp": 5,
                            "channel": {"id": "R1", "username": "u"}}},
  "stickerOrder": {"O1": {"device": "D1", "status": "pending"}}
})";

// kRulesNowSeconds moved by `offset` seconds, as JSON.
std::string secondsFromNow(double offset) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", kRulesNowSeconds + offset);
  return text;
}

// A request in the application's JSON object form, under the key `key`.
Value request(const std::string& key) {
  return parseJson(R"({"channel": {"id": ")" + key +
                   R"(", "categoryId": "tech", "terms": ["New", "", "Channel", "new", "Tech"], "username": "new",
      "shareLink": "https://t.me/new", "origin": "user", "timestamp": )" +
                   secondsFromNow(-1.5) + R"(, "order": 0},
      "device": "8C6E1F0A-2B3D-4E5F-9A7B-0C1D2E3F4A5B", "status": "pending", "timestamp": )" +
                   secondsFromNow(-1) + "}");
}

// A sticker order in the application's form.
Value order() {
  return parseJson(R"({"package": "personal", "stickerName": "Cat", "telegramUsername": "@me", "description": "",
      "photoUpload": false, "device": "8C6E1F0A-2B3D-4E5F-9A7B-0C1D2E3F4A5B", "status": "pending", "timestamp": )" +
                   secondsFromNow(-2) + "}");
}

// `value` with the node at `path` ("a/b") set to the JSON `replacement` ("null" removes it).
Value with(const Value& value, const std::string& path, const std::string& replacement) {
  return platform::services::withNodeSet(value, platform::services::splitSlashPath(path),
                                         platform::services::storedForm(parseJson(replacement)));
}

Value object(std::initializer_list<std::pair<std::string, Value>> members) {
  platform::json::Object out;
  for (const auto& [key, value] : members) out.set(key, value);
  return Value::object(std::move(out));
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }
std::string repeated(size_t n, const std::string& item) {
  std::string list = "[";
  for (size_t i = 0; i < n; ++i) list += (i ? ", " : "") + item;
  return list + "]";
}

enum class Caller { nobody, device };

Judgement judgeOnTree(const std::vector<PlannedWrite>& writes, Caller caller = Caller::device) {
  static const RulesFile rules = repositoryRules();
  MemoryTree data(parseJson(kTree));
  return judgeWrite(rules, caller == Caller::device ? deviceAuth() : Value(), writes, data);
}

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

struct FieldCase {
  std::vector<std::pair<std::string, std::string>> changes;  // path → JSON ("null" removes)
  bool allowed;
};

std::string describe(const FieldCase& c) {
  std::string text;
  for (const auto& [path, value] : c.changes) text += path + " = " + value.substr(0, 60) + "; ";
  return text;
}

TEST(RulesTableTest, EveryFieldOfARequestIsChecked) {
  const auto hours = [](double n) { return secondsFromNow(n * 3600); };
  const std::vector<FieldCase> cases = {
      {{}, true},
      {{{"channel", "\"text\""}}, false},
      {{{"channel", "null"}}, false},
      // id: the key.
      {{{"channel/id", "\"N2\""}}, false},
      {{{"channel/id", "5"}}, false},
      {{{"channel/id", R"({"N1": "N1"})"}}, false},
      {{{"channel/id", "null"}}, false},
      // categoryId: a key, 1 to 128 units.
      {{{"channel/categoryId", R"({"id": "tech"})"}}, false},
      {{{"channel/categoryId", "\"\""}}, false},
      {{{"channel/categoryId", quoted(std::string(128, 't'))}}, true},
      {{{"channel/categoryId", "\"tech/x\""}}, false},
      {{{"channel/categoryId", quoted(std::string(129, 't'))}}, false},
      {{{"channel/categoryId", "7"}}, false},
      {{{"channel/categoryId", "null"}}, false},
      // terms: a list of at most 200 texts of at most 256 units; empty texts are terms too.
      {{{"channel/terms", "\"New Channel\""}}, false},
      {{{"channel/terms", R"({"a": "New"})"}}, false},
      {{{"channel/terms", "[]"}}, false},
      {{{"channel/terms", "[1]"}}, false},
      {{{"channel/terms", R"([{"x": "y"}])"}}, false},
      {{{"channel/terms", R"([["x"]])"}}, false},
      {{{"channel/terms", R"([""])"}}, true},
      {{{"channel/terms", repeated(200, "\"a\"")}}, true},
      {{{"channel/terms", repeated(201, "\"a\"")}}, false},
      {{{"channel/terms", repeated(1, quoted(std::string(256, 'x')))}}, true},
      {{{"channel/terms", repeated(1, quoted(std::string(257, 'x')))}}, false},
      // username: 1 to 32 letters, digits and underscores.
      {{{"channel/username", R"({"x": 1})"}}, false},
      {{{"channel/username", "\"\""}}, false},
      {{{"channel/username", "3"}}, false},
      {{{"channel/username", R"(["new"])"}}, false},
      {{{"channel/username", "\"ne w\""}, {"channel/shareLink", "\"https://t.me/ne w\""}}, false},
      {{{"channel/username", "\"n\""}, {"channel/shareLink", "\"https://t.me/n\""}}, true},
      {{{"channel/username", quoted("Ab_9" + std::string(28, 'x'))},
        {"channel/shareLink", quoted("https://t.me/Ab_9" + std::string(28, 'x'))}},
       true},
      {{{"channel/username", quoted(std::string(33, 'x'))},
        {"channel/shareLink", quoted("https://t.me/" + std::string(33, 'x'))}},
       false},
      // shareLink: an http(s) address whose path ends with the username, as typed.
      {{{"channel/shareLink", R"({"x": 1})"}}, false},
      {{{"channel/shareLink", "\"\""}}, false},
      {{{"channel/shareLink", "\"https://t.me/other\""}}, false},
      {{{"channel/shareLink", "\"https://t.me/newer\""}}, false},
      {{{"channel/shareLink", "\"https://t.me/renew\""}}, false},
      {{{"channel/shareLink", "\"https://t.me/NEW\""}}, false},
      {{{"channel/shareLink", "\"https://t.me/new/other\""}}, false},
      {{{"channel/shareLink", "\"https://new\""}}, false},
      {{{"channel/shareLink", "\"https://t.me/new//\""}}, false},
      {{{"channel/shareLink", "\"https://t.me/new?next=/other\""}}, false},
      {{{"channel/shareLink", "\"ftp://t.me/new\""}}, false},
      {{{"channel/shareLink", "\"javascript:alert(1)//new\""}}, false},
      {{{"channel/shareLink", "\"https://t.me/ new\""}}, false},
      {{{"channel/shareLink", quoted("https://t.me/new?" + std::string(500, 'x'))}}, false},
      {{{"channel/shareLink", "\"https://t.me/new?x\""}}, true},
      {{{"channel/shareLink", "\"https://t.me/new/\""}}, true},
      {{{"channel/shareLink", "\"https://t.me/new/?utm=1\""}}, true},
      {{{"channel/shareLink", "\"https://t.me/new#top\""}}, true},
      {{{"channel/shareLink", "\"HTTPS://T.ME/new\""}}, true},
      {{{"channel/shareLink", "\"https://t.me/s/new\""}}, true},
      {{{"channel/shareLink", "\"http://127.0.0.1:8080/new\""}}, true},
      // origin, order, status: fixed values.
      {{{"channel/origin", "\"admin\""}}, false},
      {{{"channel/origin", R"({"o": "user"})"}}, false},
      {{{"channel/order", "1"}}, false},
      {{{"channel/order", "\"0\""}}, false},
      {{{"status", "\"approved\""}}, false},
      {{{"status", R"({"s": "pending"})"}}, false},
      // Time stamps: seconds, within two days of now.
      {{{"channel/timestamp", "1e20"}}, false},
      {{{"channel/timestamp", "4.5"}}, false},
      {{{"channel/timestamp", "\"soon\""}}, false},
      {{{"channel/timestamp", "1700000000000"}}, false},  // milliseconds
      {{{"channel/timestamp", hours(-47)}}, true},
      {{{"channel/timestamp", hours(47)}}, true},
      {{{"channel/timestamp", hours(-49)}}, false},
      {{{"channel/timestamp", hours(49)}}, false},
      {{{"timestamp", "1e20"}}, false},
      {{{"timestamp", "-1"}}, false},
      {{{"timestamp", "true"}}, false},
      {{{"timestamp", hours(1)}}, true},
      {{{"timestamp", "null"}}, false},
      // device: 1 to 64 letters, digits, - and _.
      {{{"device", R"({"id": "D"})"}}, false},
      {{{"device", "\"\""}}, false},
      {{{"device", "5"}}, false},
      {{{"device", "\"a b\""}}, false},
      {{{"device", quoted(std::string(64, 'd'))}}, true},
      {{{"device", quoted(std::string(65, 'd'))}}, false},
      // Nothing else.
      {{{"extra", "true"}}, false},
      {{{"channel/extra", "1"}}, false},
      {{{"channel/admin", "true"}}, false},
  };
  for (const FieldCase& c : cases) {
    Value body = request("N1");
    for (const auto& [path, value] : c.changes) body = with(body, path, value);
    EXPECT_EQ(judgeOnTree(patchWrites("channelRequest/N1", body)).allowed, c.allowed) << describe(c);
  }
}

TEST(RulesTableTest, EveryFieldOfAnOrderIsChecked) {
  const std::vector<FieldCase> cases = {
      {{}, true},
      {{{"package", "\"business\""}}, true},
      {{{"package", "\"deluxe\""}}, false},
      {{{"package", R"({"p": "personal"})"}}, false},
      {{{"stickerName", "\"Cat 🐱\""}}, true},
      {{{"stickerName", quoted(std::string(100, 'n'))}}, true},
      {{{"stickerName", quoted(std::string(101, 'n'))}}, false},
      {{{"stickerName", "\"\""}}, false},
      {{{"stickerName", "\"  \\t\\n\""}}, false},
      {{{"stickerName", "5"}}, false},
      {{{"stickerName", R"({"n": "Cat"})"}}, false},
      {{{"telegramUsername", "\"https://t.me/me\""}}, true},
      {{{"telegramUsername", "\" \""}}, false},
      {{{"telegramUsername", quoted(std::string(101, 'u'))}}, false},
      {{{"telegramUsername", R"(["me"])"}}, false},
      {{{"description", "\"line\\nline\""}}, true},
      {{{"description", quoted(std::string(2000, 'd'))}}, true},
      {{{"description", quoted(std::string(2001, 'd'))}}, false},
      {{{"description", "3"}}, false},
      {{{"description", R"({"a": "b"})"}}, false},
      {{{"photoUpload", "true"}}, true},
      {{{"photoUpload", "\"true\""}}, false},
      {{{"photoUpload", "1"}}, false},
      {{{"device", R"({"d": 1})"}}, false},
      {{{"device", "\"\""}}, false},
      {{{"status", "\"done\""}}, false},
      {{{"timestamp", "1e20"}}, false},
      {{{"timestamp", secondsFromNow(3600)}}, true},
      {{{"price", "0"}}, false},
  };
  for (const FieldCase& c : cases) {
    Value body = order();
    for (const auto& [path, value] : c.changes) body = with(body, path, value);
    EXPECT_EQ(judgeOnTree(patchWrites("stickerOrder", object({{"O2", body}}))).allowed, c.allowed) << describe(c);
  }
  for (const char* field :
       {"package", "stickerName", "telegramUsername", "description", "photoUpload", "device", "status", "timestamp"}) {
    EXPECT_FALSE(judgeOnTree(patchWrites("stickerOrder", object({{"O2", with(order(), field, "null")}}))).allowed)
        << "without " << field;
  }
}

// The requests the Add channel screen makes, from the page address as typed, through the
// application's own code: the fetcher's extraction, the proposal, the JSON object form.
TEST(RulesTableTest, RequestsTheApplicationMakesPass) {
  const char* links[] = {
      "https://t.me/club",
      "https://t.me/club?x",
      "https://t.me/club/",
      "https://t.me/club/?ref=a",
      "https://t.me/club#about",
      "https://t.me/s/club",
      "https://telegram.me/Club_2024",
      "http://127.0.0.1:8080/club",
      "HTTPS://T.ME/club",
  };
  const char* titles[] = {"Club", "A  B", "Клуб любителей 🐦", " ",
                          "Very long title with many many words in it to make a great number of search terms here"};
  wrenfold::Category category;
  category.id = "tech";
  category.title = "Tech";
  for (const char* link : links) {
    for (const char* title : titles) {
      const std::string page =
          std::string(R"(<html><body><div class="tgme_page_title"><span>)") + title + "</span></div></body></html>";
      auto info = wrenfold::extractChannelInfo(page, link, 0);
      if (std::string(title) == " ") {
        ASSERT_FALSE(info.ok()) << "a page without a title gives no preview";
        continue;
      }
      ASSERT_TRUE(info.ok()) << link;
      const wrenfold::ChannelRequest made =
          wrenfold::makeChannelRequest(info.value(), category, platform::makeUuid(), [] { return kRulesNowSeconds; });
      const auto written = wrenfold::jsonObject(made);
      ASSERT_TRUE(written.has_value());
      const Judgement judgement = judgeOnTree(patchWrites("channelRequest/" + made.channel.id, *written));
      EXPECT_TRUE(judgement.allowed) << link << " / " << title << " → " << *platform::json::serialize(*written);
      EXPECT_EQ(judgement.withoutData, Verdict::undecided) << link;  // the key may exist: that needs the data
    }
  }
}

// The orders the sticker form makes, in its entry form.
TEST(RulesTableTest, OrdersTheApplicationMakesPass) {
  struct Form {
    wrenfold::CustomStickerPackage package;
    const char* stickerName;
    const char* telegramUsername;
    const char* description;
    bool photoUpload;
  } forms[] = {
      {wrenfold::CustomStickerPackage::personal, "Cat", "@me", "", false},
      {wrenfold::CustomStickerPackage::business, "Наклейки 🐱", "https://t.me/someone", "Two lines\nof text", true},
      {wrenfold::CustomStickerPackage::personal, " padded ", "me", "  ", false},
  };
  for (const Form& form : forms) {
    wrenfold::StickerOrder made;
    made.package = form.package;
    made.stickerName = form.stickerName;
    made.telegramUsername = form.telegramUsername;
    made.description = form.description;
    made.photoUpload = form.photoUpload;
    made.device = platform::makeUuid();
    made.timestamp = kRulesNowSeconds;
    const auto written = wrenfold::jsonObject(made);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(judgeOnTree(patchWrites("stickerOrder", object({{platform::makeUuid(), *written}}))).allowed)
        << form.stickerName;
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
