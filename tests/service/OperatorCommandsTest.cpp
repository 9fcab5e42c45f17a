// The operator's commands with --server against a real `wrenfold serve`: the same commands,
// files and messages as on the embedded store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/QuotedText.h"
#include "platform/runtime/ReadFile.h"
#include "platform/services/database/TreeStore.h"
#include "platform/services/database/TreeValues.h"
#include "service/Schema.h"
#include "service/auth/ServiceKeys.h"
#include "service/pg/Migrations.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/service/PgTestDatabase.h"
#include "tests/service/ServeProcess.h"
#include "tests/service/ServiceClient.h"
#include "tests/shell/support/HostileText.h"
#include "tests/support/CommandRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/ExportedTree.h"

namespace {

using platform::json::Value;
using testsupport::callService;
using testsupport::CommandRun;
namespace services = platform::services;

const char* kGoodDirectory = R"({
  "categories": {"news": {"title": "News", "subtitle": "", "icon": "i", "timestamp": 1, "order": 2}},
  "channels": {"n1": {"username": "a", "categoryId": "news", "origin": "admin", "shareLink": "l", "terms": ["A"],
                      "timestamp": 1, "order": 1}},
  "stickers": {"p": {"username": "u", "uuid": "x", "title": "P", "order": 1, "timestamp": 2,
                     "stickers": [{"uuid": "s", "emoji": "e", "url": "l"}]}},
  "channelRequest": {"ignored": {"device": "X"}}})";

const char* kRequests = R"({
  "R1": {"device": "D1", "status": "pending", "timestamp": 5, "channel": {"id": "R1", "username": "new",
         "categoryId": "news", "origin": "user", "shareLink": "https://t.me/new", "terms": ["New"], "timestamp": 4, "order": 0}},
  "R2": {"device": "D2", "status": "pending", "timestamp": 6, "channel": {"id": "R2", "username": "other",
         "categoryId": "news", "origin": "user", "shareLink": "https://t.me/other", "terms": ["Other"], "timestamp": 4, "order": 0}}})";

Value parse(const std::string& text) {
  auto parsed = platform::json::parse(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error() << "\n" << text;
  return parsed.ok() ? parsed.value() : Value();
}

class OperatorCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_CLUSTER(database_);
    auto connection = database_.connect();
    ASSERT_TRUE(service::pg::migrate(*connection, service::schemaMigrations()).ok);
    operatorToken_ = service::auth::replaceOperatorToken(*connection).value();
    service_ = std::make_unique<testsupport::ServeProcess>(database_.conninfo());
    ASSERT_FALSE(service_->url().empty());
  }

  // `wrenfold ARGS` as the operator of the service (the token in the environment).
  CommandRun run(std::vector<std::string> args) {
    return testsupport::wrenfold(data_, std::move(args), {{"WRENFOLD_OPERATOR_TOKEN=" + operatorToken_}, {}});
  }

  // The whole tree of the service, read as the operator.
  Value served() {
    auto read = callService(url(), "GET", "/.json", "", operatorToken_);
    EXPECT_EQ(read.status, 200) << read.body;
    return parse(read.body);
  }

  std::string file(const std::string& name, const std::string& text) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  const std::string& url() const { return service_->url(); }

  testsupport::PgTestDatabase database_;
  std::string operatorToken_;
  std::unique_ptr<testsupport::ServeProcess> service_;
  testsupport::TempDir dir_;
  std::filesystem::path data_ = dir_ / "data";
};

TEST_F(OperatorCommandsTest, ImportAndExportTakeAndWriteTheEmbeddedStoresFiles) {
  ASSERT_EQ(callService(url(), "PUT", "/channelRequest.json", kRequests, operatorToken_).status, 200);
  const std::string good = file("good.json", kGoodDirectory);
  const CommandRun imported = run({"import", "--server", url(), good});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "Imported 1 categories, 1 channels and 1 sticker packs; requests and orders were left as they were.\n");
  const Value tree = served();
  for (const char* node : {"categories", "channels", "stickers"}) {
    EXPECT_EQ(*tree.find(node), *parse(kGoodDirectory).find(node)) << node;
  }
  EXPECT_EQ(*tree.find("channelRequest"), parse(kRequests)) << "requests are left as they were";

  // The export is the whole tree, as the embedded store's export writes it; the option may
  // stand before the command word.
  const CommandRun exported = run({"--server", url(), "export"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(testsupport::withoutExportVersion(parse(exported.out)), tree);
  const std::string exportFile = (dir_ / "export.json").string();
  const CommandRun toFile = run({"export", exportFile, "--server=" + url()});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "Exported the directory of \"" + url() + "\" to \"" + exportFile + "\".\n");
  EXPECT_EQ(platform::readFile(exportFile).valueOr(""), exported.out);

  // That export imports into an embedded store, and the store exports the same directory.
  services::StoreError error;
  ASSERT_TRUE(services::TreeStore::open(data_ / "store/directory.sqlite", {}, &error)) << error.message;
  const CommandRun intoStore = testsupport::wrenfold(data_, {"import", exportFile});
  ASSERT_EQ(intoStore.status, 0) << intoStore.err;
  EXPECT_EQ(intoStore.out, imported.out);
  const CommandRun fromStore = testsupport::wrenfold(data_, {"export"});
  ASSERT_EQ(fromStore.status, 0) << fromStore.err;
  for (const char* node : {"categories", "channels", "stickers"}) {
    EXPECT_EQ(*parse(fromStore.out).find(node), *tree.find(node)) << node;
  }
}

TEST_F(OperatorCommandsTest, ARefusedFileIsRefusedAsTheEmbeddedImportRefusesItAndChangesNothing) {
  ASSERT_EQ(run({"import", "--server", url(), file("good.json", kGoodDirectory)}).status, 0);
  services::StoreError error;
  ASSERT_TRUE(services::TreeStore::open(data_ / "store/directory.sqlite", {}, &error)) << error.message;
  const Value before = served();

  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> named;  // in the messages
  };
  const std::vector<Case> cases = {
      {"bad entries",
       R"({"categories": {"news": {"title": "News", "subtitle": "", "icon": "i", "timestamp": 1, "order": "2"}},
           "channels": {"0": {"username": "a", "categoryId": "news", "origin": "admin", "shareLink": "l", "terms": [],
                              "timestamp": 1, "order": 1}},
           "stickers": {}})",
       {"categories/news", "channels/0", "read back as a list"}},
      {"a missing node", R"({"categories": {}, "channels": {}})", {"stickers: missing"}},
      {"a bad key", R"({"categories": {}, "channels": {"a.b": {}}, "stickers": {}})", {"channels: ", "'.'"}},
      {"not an object", "[1, 2]", {"does not hold a JSON object"}},
      {"not JSON", R"({"categories":)", {"is not JSON"}},
  };
  for (const Case& c : cases) {
    const std::string path = file("refused.json", c.text);
    const CommandRun throughService = run({"import", "--server", url(), path});
    const CommandRun intoStore = testsupport::wrenfold(data_, {"import", path});
    EXPECT_EQ(throughService.status, 1) << c.name;
    EXPECT_EQ(throughService.err, intoStore.err) << c.name;
    EXPECT_NE(throughService.err.find("nothing changed"), std::string::npos) << c.name << ": " << throughService.err;
    for (const auto& text : c.named) {
      EXPECT_NE(throughService.err.find(text), std::string::npos) << c.name << ": " << throughService.err;
    }
    // The service's import route refuses what the command refuses, by the same check.
    const auto route = callService(url(), "POST", "/v1/import", c.text, operatorToken_);
    EXPECT_EQ(route.status, 400) << c.name << ": " << route.body;
    if (c.named.size() > 0 && c.text.front() == '{' && c.text.back() == '}') {
      EXPECT_NE(route.body.find(c.named[0]), std::string::npos) << c.name << ": " << route.body;
    }
  }
  EXPECT_EQ(served(), before);
}

TEST_F(OperatorCommandsTest, RequestsAreListedAndDecidedOnceThroughTheService) {
  ASSERT_EQ(run({"import", "--server", url(), file("good.json", kGoodDirectory)}).status, 0);
  ASSERT_EQ(callService(url(), "PUT", "/channelRequest.json", kRequests, operatorToken_).status, 200);
  const CommandRun listed = run({"requests", "--server", url()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out,
            "\"R2\"  pending   \"https://t.me/other\"  device \"D2\"\n"
            "\"R1\"  pending   \"https://t.me/new\"  device \"D1\"\n");

  const CommandRun approved = run({"approve", "R1", "--server", url()});
  EXPECT_EQ(approved.status, 0) << approved.err;
  EXPECT_EQ(approved.out, "Request \"R1\" approved.\n");
  const Value channel = platform::services::nodeAt(served(), std::vector<std::string>{"channels", "R1"});
  ASSERT_FALSE(channel.isNull()) << "approving lists the channel";
  EXPECT_EQ(*channel.find("order"), Value::integer(2)) << "after the last channel of its category";

  const CommandRun again = run({"reject", "R1", "--server", url()});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "wrenfold: request \"R1\" was decided already; nothing changed\n");
  const CommandRun unknown = run({"reject", "R9", "--server", url()});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "wrenfold: no channel request has the key \"R9\"; nothing changed\n");
  EXPECT_EQ(run({"orders", "--server", url()}).out, "No sticker orders.\n");
}

// A request filed under a listed channel's key, or for a username listed under another key (in
// another case), is never approved: the listed channel stays as it is and the request pending,
// on the service as on the embedded store, with the same words.
TEST_F(OperatorCommandsTest, ApprovalRefusesWhatWouldReplaceOrRepeatAListedChannelOnBothStores) {
  const std::string requests = R"({
    "n1": {"device": "D1", "status": "pending", "timestamp": 5, "channel": {"id": "n1", "username": "attacker_channel",
           "categoryId": "news", "origin": "user", "shareLink": "https://t.me/x", "terms": ["X"], "timestamp": 4, "order": 0}},
    "R2": {"device": "D2", "status": "pending", "timestamp": 6, "channel": {"id": "R2", "username": "A",
           "categoryId": "news", "origin": "user", "shareLink": "https://t.me/A", "terms": ["A"], "timestamp": 4, "order": 0}}})";
  ASSERT_EQ(run({"import", "--server", url(), file("good.json", kGoodDirectory)}).status, 0);
  ASSERT_EQ(callService(url(), "PUT", "/channelRequest.json", requests, operatorToken_).status, 200);
  platform::json::Object directory = *parse(kGoodDirectory).asObject();
  directory.set("channelRequest", parse(requests));
  const Value tree = Value::object(std::move(directory));
  services::TreeStoreSeed seed;
  seed.initialTree = [tree](services::StoreError*) -> std::optional<Value> { return tree; };
  services::StoreError error;
  ASSERT_TRUE(services::TreeStore::open(data_ / "store/directory.sqlite", seed, &error)) << error.message;
  const auto embedded = [&] {
    auto store = services::TreeStore::openExisting(data_ / "store/directory.sqlite", &error);
    EXPECT_TRUE(store) << error.message;
    return store ? store->read({}, &error).value_or(Value()) : Value();
  };
  const Value servedBefore = served();
  const Value storedBefore = embedded();

  struct Case {
    const char* key;
    const char* conflict;
    const char* words;
  } cases[] = {
      {"n1", "listedKey",
       "wrenfold: request \"n1\" cannot be approved: the listed channel \"n1\" (username \"a\") has its key; nothing "
       "changed, the request is still pending\n"},
      {"R2", "listedUsername",
       "wrenfold: request \"R2\" cannot be approved: its username is listed already as the listed channel \"n1\" "
       "(username \"a\"); nothing changed, the request is still pending\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const CommandRun throughService = run({"approve", c.key, "--server", url()});
    const CommandRun onStore = testsupport::wrenfold(data_, {"approve", c.key});
    EXPECT_EQ(throughService.status, 1);
    EXPECT_EQ(throughService.err, c.words);
    EXPECT_EQ(onStore.status, 1);
    EXPECT_EQ(onStore.err, c.words);
    // The service's answer is a 409 told apart from "decided already" by its member "conflict".
    const auto answer = callService(url(), "POST", std::string("/v1/requests/") + c.key + ":approve", "", operatorToken_);
    EXPECT_EQ(answer.status, 409);
    const Value body = parse(answer.body);
    ASSERT_TRUE(body.findString("conflict")) << answer.body;
    EXPECT_EQ(*body.findString("conflict"), c.conflict);
    EXPECT_EQ(*body.findString("channel"), "n1");
  }
  EXPECT_EQ(served(), servedBefore);
  EXPECT_EQ(embedded(), storedBefore);
  // The operator ends such a request by rejecting it.
  EXPECT_EQ(run({"reject", "n1", "--server", url()}).status, 0);
  EXPECT_EQ(testsupport::wrenfold(data_, {"reject", "n1"}).status, 0);
}

// Two approvals at once of one username filed under two keys: one lists it, the other is
// refused, whichever comes first.
TEST_F(OperatorCommandsTest, TwoApprovalsAtOnceListOneUsernameOnce) {
  ASSERT_EQ(run({"import", "--server", url(), file("good.json", kGoodDirectory)}).status, 0);
  std::string requests = kRequests;
  requests.replace(requests.find("\"other\""), 7, "\"NEW\"");
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE(trial);
    ASSERT_EQ(callService(url(), "PUT", "/channelRequest.json", requests, operatorToken_).status, 200);
    ASSERT_EQ(callService(url(), "PUT", "/channels.json",
                          platform::json::serialize(*parse(kGoodDirectory).find("channels")).value(), operatorToken_)
                  .status,
              200);
    int statuses[2] = {0, 0};
    {
      std::thread first(
          [&] { statuses[0] = callService(url(), "POST", "/v1/requests/R1:approve", "", operatorToken_).status; });
      std::thread second(
          [&] { statuses[1] = callService(url(), "POST", "/v1/requests/R2:approve", "", operatorToken_).status; });
      first.join();
      second.join();
    }
    std::sort(std::begin(statuses), std::end(statuses));
    EXPECT_EQ(statuses[0], 200);
    EXPECT_EQ(statuses[1], 409);
    const Value channels = *served().find("channels");
    EXPECT_EQ(channels.asObject()->size(), 2u) << platform::json::serialize(channels).value();
  }
}

// What devices wrote reaches the operator quoted, and what cannot be read as a request or an
// order (a field of the wrong kind, an entry the service cannot read at all) is named and can
// be removed.
TEST_F(OperatorCommandsTest, DeviceTextsAreQuotedAndDamagedEntriesNamedAndRemovedThroughTheService) {
  const std::string hostile = testsupport::allHostile();
  const std::string key = "R" + testsupport::allHostile(true);
  const Value request = Value::object({{"device", Value::string(hostile)},
                                       {"status", Value::string("pending")},
                                       {"timestamp", Value::number(5)},
                                       {"channel", Value::object({{"username", Value::string("u")},
                                                                  {"categoryId", Value::string("news")},
                                                                  {"origin", Value::string("user")},
                                                                  {"shareLink", Value::string(hostile)},
                                                                  {"terms", Value::array({Value::string("T")})},
                                                                  {"timestamp", Value::number(4)},
                                                                  {"order", Value::integer(0)}})}});
  const Value bad = Value::object({{"device", Value::string(hostile)}, {"status", Value::integer(5)}});
  const auto put = [&](const std::string& node, const Value& value) {
    const auto written = callService(url(), "PUT", node, platform::json::serialize(value).value(), operatorToken_);
    ASSERT_EQ(written.status, 200) << written.body;
  };
  put("/channelRequest.json", Value::object({{key, request}, {"bad", bad}}));
  put("/stickerOrder.json", Value::object({{"broken", Value::object({{"package", Value::string(hostile)}})}}));
  const auto safeRun = [&](std::vector<std::string> args) {
    const std::string command = args[0];
    args.insert(args.end(), {"--server", url()});
    CommandRun done = run(std::move(args));
    if (auto found = testsupport::steeringIn(done.out)) ADD_FAILURE() << command << ": " << *found << "\n" << done.out;
    if (auto found = testsupport::steeringIn(done.err)) ADD_FAILURE() << command << ": " << *found << "\n" << done.err;
    return done;
  };

  EXPECT_EQ(safeRun({"requests"}).out,
            platform::quoted(key) + "  pending   " + platform::quoted(hostile) + "  device " + platform::quoted(hostile) +
                "\n"
                "Damaged entries, not readable as channel requests (`wrenfold delete PATH` removes one):\n"
                "  \"channelRequest/bad\"  timestamp is missing; status is not a text; channel is missing\n");
  EXPECT_EQ(safeRun({"orders"}).out,
            "No sticker orders.\n"
            "Damaged entries, not readable as sticker orders (`wrenfold delete PATH` removes one):\n"
            "  \"stickerOrder/broken\"  package is not one of personal, business; stickerName is missing; "
            "telegramUsername is missing; description is missing; photoUpload is missing; device is missing; "
            "timestamp is missing; status is missing\n");
  const CommandRun approved = safeRun({"approve", "bad"});
  EXPECT_EQ(approved.status, 1);
  EXPECT_NE(approved.err.find("\"channelRequest/bad\" is not a readable channel request (timestamp is missing;"),
            std::string::npos)
      << approved.err;

  const CommandRun removed = safeRun({"delete", "channelRequest/bad"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out.substr(0, removed.out.find('\n')), "Removed \"channelRequest/bad\", which held:");
  EXPECT_EQ(parse(removed.out.substr(removed.out.find('\n') + 1)), bad);
  const CommandRun hostileKey = safeRun({"delete", platform::quoted("channelRequest/" + key)});
  EXPECT_EQ(hostileKey.status, 0) << hostileKey.err;
  EXPECT_FALSE(served().find("channelRequest")) << "both requests are gone";

  // An entry the service cannot read: nested deeper than its JSON reader goes.
  auto connection = database_.connect();
  ASSERT_TRUE(connection
                  ->exec("INSERT INTO tree_entries (top, entry, value) VALUES ('channelRequest', 'deep', "
                         "(repeat('[', 2000) || repeat(']', 2000))::jsonb)")
                  .ok());
  const CommandRun listed = safeRun({"requests"});
  if (listed.status == 0) {
    EXPECT_NE(listed.out.find("  \"channelRequest/deep\"  the service cannot read it\n"), std::string::npos) << listed.out;
  } else {
    EXPECT_NE(listed.err.find("cannot read the requests"), std::string::npos) << listed.err;
  }
  const CommandRun deep = safeRun({"delete", "channelRequest/deep"});
  EXPECT_EQ(deep.status, 0) << deep.err;
  EXPECT_NE(deep.out.find("Removed \"channelRequest/deep\" (the service could not read what it held"), std::string::npos)
      << deep.out;
  const CommandRun after = safeRun({"requests"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, "No channel requests.\n");
}

TEST_F(OperatorCommandsTest, TheTokenComesFromAPrivateFileOnly) {
  const auto tokenFile = data_ / "operator-token";
  std::filesystem::create_directories(data_);
  std::ofstream(tokenFile) << operatorToken_ << "\n";
  ::chmod(tokenFile.c_str(), 0644);
  const CommandRun shared = testsupport::wrenfold(data_, {"orders", "--server", url()});
  EXPECT_EQ(shared.status, 1);
  EXPECT_NE(shared.err.find("not a private file"), std::string::npos) << shared.err;
  ::chmod(tokenFile.c_str(), 0600);
  const CommandRun own = testsupport::wrenfold(data_, {"orders", "--server", url()});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(own.out, "No sticker orders.\n");
}

TEST_F(OperatorCommandsTest, CheckLinksReadsThePagesOfTheServicesListedChannels) {
  testsupport::LoopbackServer pages;
  pages.server().Get("/group", [](const auto&, auto& res) {
    res.set_content(testsupport::telegramFixture("group-2023.html"), "text/html");
  });
  pages.server().Get("/left", [](const auto&, auto& res) { res.status = 404; });
  pages.start();
  const auto channel = [&](const std::string& id, int order) {
    return "\"" + id + "\": {\"username\": \"" + id + "\", \"categoryId\": \"news\", \"origin\": \"admin\", " +
           "\"shareLink\": \"" + pages.address("/" + id) + "\", \"terms\": [\"" + id + "\"], \"timestamp\": 1, " +
           "\"order\": " + std::to_string(order) + "}";
  };
  const std::string directory = R"({"categories": {"news": {"title": "News", "subtitle": "", "icon": "i", "timestamp": 1,
      "order": 1}}, "stickers": {}, "channels": {)" +
                                channel("left", 2) + ", " + channel("group", 1) + "}}";
  ASSERT_EQ(run({"import", "--server", url(), file("pages.json", directory)}).status, 0);
  const Value before = served();

  const CommandRun checked = run({"check-links", "--server", url(), "--json"});
  EXPECT_EQ(checked.status, 0) << "a gone channel's page was read: " << checked.err;
  const Value report = parse(checked.out);
  const Value* channels = report.find("channels");
  ASSERT_TRUE(channels && channels->asArray()) << checked.out;
  std::vector<std::string> lines;
  for (const Value& entry : *channels->asArray()) {
    const std::string* title = entry.findString("title");
    lines.push_back(*entry.findString("id") + " " + *entry.findString("state") + " " + (title ? *title : ""));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"group ok v2ray.run", "left gone "})) << checked.out;
  EXPECT_EQ(served(), before) << "the check changes nothing in the directory";
}

}  // namespace
