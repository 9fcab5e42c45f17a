// The operator's commands on the embedded store, through the built `wrenfold` in child
// processes: every text that came from a device, a page or a file is printed quoted, so that
// nothing in it steers the terminal; entries that are no readable request or order are named,
// and `wrenfold delete` removes them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeStore.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/shell/support/HostileText.h"
#include "tests/support/CommandRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/ExportedTree.h"
#include "tests/support/SeededStore.h"

namespace {

namespace services = platform::services;
using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
using testsupport::allHostile;
using testsupport::CommandRun;

Value text(const std::string& value) { return Value::string(value); }

Value requestEntry(const std::string& key, const std::string& link, const std::string& device) {
  return Value::object({{"device", text(device)},
                        {"status", text("pending")},
                        {"timestamp", Value::number(5)},
                        {"channel", Value::object({{"id", text(key)},
                                                   {"username", text("u")},
                                                   {"categoryId", text("tech")},
                                                   {"origin", text("user")},
                                                   {"shareLink", text(link)},
                                                   {"terms", Value::array({text("T")})},
                                                   {"timestamp", Value::number(4)},
                                                   {"order", Value::integer(0)}})}});
}

Value orderEntry(const std::string& typed) {
  return Value::object({{"package", text("personal")},
                        {"stickerName", text(typed)},
                        {"telegramUsername", text(typed)},
                        {"description", text(typed)},
                        {"photoUpload", Value::boolean(true)},
                        {"device", text(typed)},
                        {"timestamp", Value::number(3)},
                        {"status", text(typed)}});
}

Value channelEntry(const std::string& username, const std::string& link, int order) {
  return Value::object({{"username", text(username)},
                        {"categoryId", text("tech")},
                        {"origin", text("admin")},
                        {"shareLink", text(link)},
                        {"terms", Value::array({text("T")})},
                        {"timestamp", Value::number(1)},
                        {"order", Value::integer(order)}});
}

Value parse(const std::string& json) {
  auto parsed = platform::json::parse(json);
  EXPECT_TRUE(parsed.ok()) << parsed.error() << "\n" << json;
  return parsed.ok() ? parsed.value() : Value();
}

class OperatorOutputTest : public ::testing::Test {
 protected:
  const std::string hostile = allHostile();
  const std::string requestKey = "R" + allHostile(true);
  const std::string orderKey = "O" + allHostile(true);

  // A store with a category, a sticker pack, a channel, a request and an order full of hostile
  // texts, and a request and an order of the wrong shape.
  void makeStore(const Value& channels = Value()) {
    const Value tree = Value::object({
        {"categories", Value::object({{"tech", Value::object({{"title", text(hostile)},
                                                              {"subtitle", text(hostile)},
                                                              {"icon", text("i")},
                                                              {"timestamp", Value::number(1)},
                                                              {"order", Value::integer(1)}})}})},
        {"channels", channels.isNull() ? Value::object({{"c1", channelEntry(hostile, "https://t.me/c1", 1)}}) : channels},
        {"stickers", Value::object({{"p", Value::object({{"username", text(hostile)},
                                                         {"uuid", text("x")},
                                                         {"title", text(hostile)},
                                                         {"order", Value::integer(1)},
                                                         {"timestamp", Value::number(2)},
                                                         {"stickers", Value::array({Value::object({
                                                                          {"uuid", text("s")},
                                                                          {"emoji", text("e")},
                                                                          {"url", text("l")},
                                                                      })})}})}})},
        {"channelRequest", Value::object({{requestKey, requestEntry(requestKey, hostile, hostile)},
                                          {"bad", Value::object({{"device", text("D")},
                                                                 {"status", Value::integer(5)},
                                                                 {"timestamp", Value::number(1)}})}})},
        {"stickerOrder",
         Value::object({{orderKey, orderEntry(hostile)},
                        {"broken", Value::object({{"package", text("gold")}, {"photoUpload", text("yes")}})}})},
    });
    testsupport::seedStore(storeFile, tree);
  }

  Value stored() {
    return testsupport::storedTree(storeFile);
  }

  // `wrenfold ARGS` on the test's data folder; fails the test when its output could steer a
  // terminal.
  CommandRun run(std::vector<std::string> args) {
    const std::string command = args.empty() ? "" : args[0];
    CommandRun done = testsupport::wrenfold(data, std::move(args));
    if (auto found = testsupport::steeringIn(done.out))
      ADD_FAILURE() << command << " prints " << *found << ":\n" << done.out;
    if (auto found = testsupport::steeringIn(done.err))
      ADD_FAILURE() << command << " prints " << *found << ":\n" << done.err;
    return done;
  }

  testsupport::TempDir dir;
  std::filesystem::path data = dir / "data";
  std::filesystem::path storeFile = data / "store/directory.sqlite";
};

TEST_F(OperatorOutputTest, ListingsQuoteWhatDevicesWroteAndNameTheDamagedEntries) {
  makeStore();
  const CommandRun requests = run({"requests"});
  EXPECT_EQ(requests.status, 0) << requests.err;
  EXPECT_EQ(requests.out, platform::quoted(requestKey) + "  pending   " + platform::quoted(hostile) + "  device " +
                              platform::quoted(hostile) +
                              "\n"
                              "Damaged entries, not readable as channel requests (`wrenfold delete PATH` removes one):\n"
                              "  \"channelRequest/bad\"  status is not a text; channel is missing\n");

  const CommandRun orders = run({"orders"});
  EXPECT_EQ(orders.status, 0) << orders.err;
  EXPECT_EQ(orders.out,
            platform::quoted(orderKey) + "  " + platform::quoted(hostile) + " personal " + platform::quoted(hostile) +
                " for " + platform::quoted(hostile) + "  photos yes  device " + platform::quoted(hostile) + "\n    " +
                platform::quoted(hostile) +
                "\n"
                "Damaged entries, not readable as sticker orders (`wrenfold delete PATH` removes one):\n"
                "  \"stickerOrder/broken\"  package is not one of personal, business; stickerName is missing; "
                "telegramUsername is missing; description is missing; photoUpload is not true or false; device is "
                "missing; timestamp is missing; status is missing\n");

  const CommandRun list = run({"list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find(platform::quoted(hostile) + "   1 channels  " + platform::quoted(hostile)), std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find(platform::quoted(hostile) + "   1 stickers  (" + platform::quoted(hostile) + ")"),
            std::string::npos)
      << list.out;
}

// A device may write many entries of the wrong shape: each is named once, with its reason, and
// the readable ones are still listed.
TEST_F(OperatorOutputTest, AFloodOfMalformedRequestsIsNamedEntryByEntry) {
  constexpr int kMalformed = 3000;
  Object requests;
  requests.appendUnique("good", requestEntry("good", "https://t.me/good", "D"));
  for (int i = 0; i < kMalformed; ++i) {
    requests.appendUnique("m" + std::to_string(i), Value::object({{"device", Value::array({text(hostile)})}}));
  }
  services::TreeStoreSeed seed;
  const Value tree = Value::object({{"channelRequest", Value::object(std::move(requests))}});
  seed.initialTree = [tree](services::StoreError*) -> std::optional<Value> { return tree; };
  services::StoreError error;
  ASSERT_TRUE(services::TreeStore::open(storeFile, seed, &error)) << error.message;

  const CommandRun listed = run({"requests"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_TRUE(listed.out.starts_with("\"good\"  pending   \"https://t.me/good\"  device \"D\"\n"))
      << listed.out.substr(0, 200);
  size_t named = 0;
  for (size_t at = listed.out.find("  \"channelRequest/m"); at != std::string::npos;
       at = listed.out.find("  \"channelRequest/m", at + 1)) {
    ++named;
  }
  EXPECT_EQ(named, size_t{kMalformed});
  EXPECT_NE(listed.out.find("  \"channelRequest/m2999\"  device is not a text; timestamp is missing; status is missing; "
                            "channel is missing\n"),
            std::string::npos);
}

TEST_F(OperatorOutputTest, DecisionsQuoteKeysAndNameADamagedRequest) {
  makeStore();
  const CommandRun approved = run({"approve", requestKey});
  EXPECT_EQ(approved.status, 0) << approved.err;
  EXPECT_EQ(approved.out, "Request " + platform::quoted(requestKey) + " approved.\n");

  const Value before = stored();
  const CommandRun damaged = run({"reject", "bad"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err,
            "wrenfold: \"channelRequest/bad\" is not a readable channel request (status is not a text; channel is "
            "missing); nothing changed (`wrenfold delete \"channelRequest/bad\"` removes it)\n");
  const CommandRun unknown = run({"approve", "\x1b]0;owned\x07"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "wrenfold: no channel request has the key \"\\u{1B}]0;owned\\u{7}\"; nothing changed\n");
  EXPECT_EQ(stored(), before);
}

TEST_F(OperatorOutputTest, DeleteRemovesOneEntryPrintsItAndRefusesAnythingElse) {
  makeStore();
  const Value bad = *stored().find("channelRequest")->find("bad");
  const CommandRun removed = run({"delete", "channelRequest/bad"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed \"channelRequest/bad\", which held:\n" + platform::json::serialize(bad).value() + "\n");
  EXPECT_FALSE(stored().find("channelRequest")->find("bad"));
  const CommandRun again = run({"delete", "channelRequest/bad"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "wrenfold: nothing is stored at \"channelRequest/bad\"; nothing changed\n");

  // A key with controls in it is given back as the commands print it, quotes included.
  const std::string orderPath = "stickerOrder/" + orderKey;
  const CommandRun hostileOrder = run({"delete", platform::quoted(orderPath)});
  EXPECT_EQ(hostileOrder.status, 0) << hostileOrder.err;
  EXPECT_EQ(hostileOrder.out.substr(0, hostileOrder.out.find('\n')),
            "Removed " + platform::quoted(orderPath) + ", which held:");
  const Value printed = parse(hostileOrder.out.substr(hostileOrder.out.find('\n') + 1));
  EXPECT_EQ(printed, orderEntry(hostile)) << "the removed entry is printed whole, its texts escaped";
  EXPECT_FALSE(stored().find("stickerOrder")->find(orderKey));

  const Value before = stored();
  struct Refusal {
    std::string path;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {"", "never the whole tree"},
      {"/", "never the whole tree"},
      {"channels", "never a whole node such as \"channels\""},
      {"/stickerOrder/", "never a whole node such as \"stickerOrder\""},
      {"channels/a.b", "\"channels/a.b\" is not a path of the tree"},
      {"channelRequest//x", "is not a path of the tree"},
      {"channelRequest/" + requestKey + "/status", "not a part of one"},
  };
  for (const Refusal& refusal : refusals) {
    const CommandRun refused = run({"delete", refusal.path});
    EXPECT_EQ(refused.status, 2) << refusal.path;
    EXPECT_NE(refused.err.find(refusal.message), std::string::npos) << refusal.path << ": " << refused.err;
    EXPECT_EQ(refused.out, "") << refusal.path;
  }
  EXPECT_EQ(run({"delete"}).status, 2);
  EXPECT_EQ(run({"delete", "a/b", "c/d"}).status, 2);
  EXPECT_EQ(stored(), before) << "a refused delete changes nothing";

  // Accounts live on a directory service only.
  const CommandRun revoke = run({"revoke", requestKey});
  EXPECT_EQ(revoke.status, 2);
  EXPECT_NE(revoke.err.find("the embedded store has no accounts"), std::string::npos) << revoke.err;
}

TEST_F(OperatorOutputTest, ExportImportAndStoreMessagesQuoteTextsAndPaths) {
  makeStore();
  const CommandRun exported = run({"export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(testsupport::withoutExportVersion(parse(exported.out)), stored()) << "the export is the same tree, its texts escaped as JSON";
  EXPECT_NE(exported.out.find("\\u001b]0;owned\\u0007"), std::string::npos);
  EXPECT_NE(exported.out.find("\\u009b31m\\u202efdp_exe"), std::string::npos) << exported.out;

  // File names are the operator's, yet may hold anything a file name holds.
  const std::string exportFile = (dir / ("export\x1b[2J.json")).string();
  const CommandRun toFile = run({"export", exportFile});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "Exported " + platform::quoted(storeFile.string()) + " to " + platform::quoted(exportFile) + ".\n");
  EXPECT_EQ(testsupport::withoutExportVersion(parse(testsupport::readFileText(exportFile))), stored());
  const CommandRun backup = run({"backup", exportFile + ".sqlite"});
  EXPECT_EQ(backup.status, 0) << backup.err;
  EXPECT_NE(backup.out.find(platform::quoted(exportFile + ".sqlite")), std::string::npos) << backup.out;

  const std::string refusedFile = (dir / "refused\xc2\x9b.json").string();
  const std::string badKey = "k" + allHostile(true);
  std::ofstream(refusedFile)
      << platform::json::serialize(Value::object({
                                       {"categories", Value::object({})},
                                       {"channels", Value::object({{badKey, Value::object({{"username", text(hostile)}})}})},
                                       {"stickers", Value::object({})},
                                   }))
             .value();
  const CommandRun refused = run({"import", refusedFile});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "wrenfold: " + platform::quoted(refusedFile) +
                             " cannot be imported; nothing changed:\n  channels/" + platform::escaped(badKey) +
                             ": not a valid entry (the application would skip it)\n");
  const CommandRun missing = run({"import", refusedFile + "\x07"});
  EXPECT_EQ(missing.err,
            "wrenfold: cannot read " + platform::quoted(refusedFile + "\x07") + ": No such file or directory; nothing changed\n");
  std::ofstream(dir / "broken.json") << "{\"" << hostile;
  EXPECT_EQ(run({"import", (dir / "broken.json").string()}).status, 1);
}

TEST_F(OperatorOutputTest, PageTextsAreQuotedByCheckLinksAndInfo) {
  std::string page = testsupport::telegramFixture("group-2023.html");
  const std::string title = "<span dir=\"auto\">v2ray.run</span>";
  const std::string members = "1 069 members, 17 online";
  page.replace(page.find(title), title.size(), "<span dir=\"auto\">" + hostile + "</span>");
  page.replace(page.find(members), members.size(), "1 069 members" + hostile);
  testsupport::LoopbackServer pages;
  pages.server().Get("/hostile", [&](const auto&, auto& res) { res.set_content(page, "text/html"); });
  pages.start();
  makeStore(Value::object({{"c1", channelEntry(hostile, pages.address("/hostile"), 1)}}));

  const CommandRun table = run({"check-links"});
  EXPECT_EQ(table.status, 0) << table.err;
  for (const char* escaped : {"\\u{1B}[2J", "\\u{1B}]0;owned\\u{7}", "ok\\rEVIL", "\\u{9B}31m", "\\u{202E}fdp_exe"}) {
    EXPECT_NE(table.out.find(escaped), std::string::npos) << escaped << "\n" << table.out;
  }
  EXPECT_NE(table.out.find(platform::quoted(hostile)), std::string::npos) << "the username, quoted:\n" << table.out;

  const CommandRun json = run({"check-links", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  const Value report = parse(json.out);
  const Value* channels = report.find("channels");
  ASSERT_TRUE(channels && channels->asArray() && channels->asArray()->size() == 1) << json.out;
  const Value& checked = channels->asArray()->front();
  EXPECT_EQ(*checked.findString("username"), hostile) << "JSON keeps the texts, escaped";
  // The page reader already turns controls into U+FFFD; the bidirectional ones stay.
  ASSERT_TRUE(checked.findString("title")) << json.out;
  EXPECT_NE(checked.findString("title")->find("\xe2\x80\xae"
                                              "fdp_exe"),
            std::string::npos)
      << json.out;

  const CommandRun info = run({"info", pages.address("/hostile")});
  EXPECT_EQ(info.status, 0) << info.err;
  const Value details = parse(info.out);
  ASSERT_TRUE(details.findString("title")) << info.out;
  EXPECT_NE(details.findString("title")->find("31m\xe2\x80\xae"
                                              "fdp_exea\xe2\x80\xa8"
                                              "b"),
            std::string::npos)
      << info.out;

  const CommandRun noPage = run({"info", pages.address("/gone\x1b[2J")});
  EXPECT_EQ(noPage.status, 1);
  EXPECT_NE(noPage.err.find(platform::quoted(pages.address("/gone\x1b[2J"))), std::string::npos) << noPage.err;
}

}  // namespace
