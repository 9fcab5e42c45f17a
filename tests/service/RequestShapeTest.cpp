// Every field of a channel request and of a sticker order under the repository's rules: each
// wrong kind, length and shape refused, each form the application itself makes accepted (built
// with its own code: the fetcher's extraction, the proposal, the JSON object forms).
#include <gtest/gtest.h>

#include "app/Models/Category.h"
#include "app/Models/ChannelRequest.h"
#include "app/Models/StickerOrder.h"
#include "app/Services/ChannelInfoFetcher.h"
#include "app/ViewControllers/Channel/ChannelProposal.h"
#include "platform/runtime/Uuid.h"
#include "tests/service/RulesTableFixture.h"

namespace {

using platform::json::Value;
using namespace service::rules;
using namespace testsupport;

struct FieldCase {
  std::vector<std::pair<std::string, std::string>> changes;  // path → JSON ("null" removes)
  bool allowed;
};

std::string describe(const FieldCase& c) {
  std::string text;
  for (const auto& [path, value] : c.changes) text += path + " = " + value.substr(0, 60) + "; ";
  return text;
}

TEST(RequestShapeTest, EveryFieldOfARequestIsChecked) {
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

TEST(RequestShapeTest, EveryFieldOfAnOrderIsChecked) {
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
TEST(RequestShapeTest, RequestsTheApplicationMakesPass) {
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
TEST(RequestShapeTest, OrdersTheApplicationMakesPass) {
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

}  // namespace
