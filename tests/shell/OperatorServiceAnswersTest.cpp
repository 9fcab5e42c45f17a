// The operator's commands with --server against a fake directory service (cpp-httplib on
// loopback) that answers what a real one may: hostile texts in entries and errors, entries it
// left out as damaged, answers that are not JSON, and the revocation route.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/QuotedText.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/shell/support/HostileText.h"
#include "tests/support/CommandRun.h"
#include "tests/support/TempDir.h"

namespace {

using platform::json::Value;
using testsupport::allHostile;
using testsupport::CommandRun;

constexpr const char* kToken = "operator-secret";

struct Answer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

std::string json(const Value& value) { return platform::json::serialize(value).value(); }

Value request(const std::string& text) {
  return Value::object({{"device", Value::string(text)},
                        {"status", Value::string("pending")},
                        {"timestamp", Value::number(5)},
                        {"channel", Value::object({{"username", Value::string("u")},
                                                   {"categoryId", Value::string("tech")},
                                                   {"origin", Value::string("user")},
                                                   {"shareLink", Value::string(text)},
                                                   {"terms", Value::array({})},
                                                   {"timestamp", Value::number(4)},
                                                   {"order", Value::integer(0)}})}});
}

// A service whose every answer is set by the test, keyed by "METHOD /path"; anything else is 404.
// It records what it was sent, and refuses a caller without the operator token.
class FakeService {
 public:
  FakeService() {
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      received_.push_back(req.method + " " + req.path + (req.body.empty() ? "" : " " + req.body));
      if (req.get_header_value("Authorization") != std::string("Bearer ") + kToken) {
        res.status = 401;
        res.set_content(R"({"error": "Permission denied"})", "application/json");
        return;
      }
      const auto found = answers_.find(req.method + " " + req.path + (req.body.empty() ? "" : " " + req.body));
      const Answer answer = found == answers_.end() ? Answer{404, R"({"error": "Not found"})", {}} : found->second;
      res.status = answer.status;
      for (const auto& [name, value] : answer.headers) res.set_header(name, value);
      res.set_content(answer.body, "application/json");
    };
    server_.server().Get(".*", handle);
    server_.server().Post(".*", handle);
    server_.server().Delete(".*", handle);
    server_.start();
  }

  // The answer to `call` ("GET /channelRequest.json"; a POST's body after one more space).
  void answer(const std::string& call, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[call] = std::move(answer);
  }
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::string url() const { return server_.address(""); }

 private:
  testsupport::LoopbackServer server_;
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> received_;
};

class OperatorServiceAnswersTest : public ::testing::Test {
 protected:
  // `wrenfold ARGS --server URL` with the operator token; fails the test when its output could
  // steer a terminal.
  CommandRun run(std::vector<std::string> args) {
    const std::string command = args.empty() ? "" : args[0];
    args.insert(args.end(), {"--server", service.url()});
    CommandRun done =
        testsupport::wrenfold(dir / "data", std::move(args), {{std::string("WRENFOLD_OPERATOR_TOKEN=") + kToken}, {}});
    if (auto found = testsupport::steeringIn(done.out))
      ADD_FAILURE() << command << " prints " << *found << ":\n" << done.out;
    if (auto found = testsupport::steeringIn(done.err))
      ADD_FAILURE() << command << " prints " << *found << ":\n" << done.err;
    return done;
  }

  const std::string hostile = allHostile();
  const std::string key = "R" + allHostile(true);
  const std::vector<std::pair<std::string, std::string>> leftOut = {
      {"Wrenfold-Damaged-Entries", "channelRequest/a%1Bb, channelRequest/%FF%9B31m,channelRequest/%E2%80%AEx"},
      {"Wrenfold-Damaged-Count", "7"}};
  testsupport::TempDir dir;
  FakeService service;
};

TEST_F(OperatorServiceAnswersTest, ListingsQuoteTheEntriesAndNameThoseTheServiceLeftOut) {
  service.answer(
      "GET /channelRequest.json",
      {200, json(Value::object({{key, request(hostile)}, {"bad", Value::object({{"device", Value::integer(1)}})}})),
       leftOut});
  const CommandRun requests = run({"requests"});
  EXPECT_EQ(requests.status, 0) << requests.err;
  EXPECT_EQ(requests.out, platform::quoted(key) + "  pending   " + platform::quoted(hostile) + "  device " +
                              platform::quoted(hostile) +
                              "\n"
                              "Damaged entries, not readable as channel requests (`wrenfold delete PATH` removes one):\n"
                              "  \"channelRequest/bad\"  device is not a text; timestamp is missing; status is missing; "
                              "channel is missing\n"
                              "  \"channelRequest/a\\u{1B}b\"  the service cannot read it\n"
                              "  \"channelRequest/\\x{FF}\\x{9B}31m\"  the service cannot read it\n"
                              "  \"channelRequest/\\u{202E}x\"  the service cannot read it\n"
                              "  and 4 more that the service did not name\n");

  // A node whose keys are all positions reads as a list: its entries are still listed by key.
  const Value order = Value::object({{"package", Value::string("business")},
                                     {"stickerName", Value::string(hostile)},
                                     {"telegramUsername", Value::string("@me")},
                                     {"description", Value::string("")},
                                     {"photoUpload", Value::boolean(false)},
                                     {"device", Value::string("D")},
                                     {"timestamp", Value::number(3)},
                                     {"status", Value::string("pending")}});
  service.answer("GET /stickerOrder.json", {200, json(Value::array({order, Value(), Value::string("x")})), {}});
  const CommandRun orders = run({"orders"});
  EXPECT_EQ(orders.status, 0) << orders.err;
  EXPECT_EQ(orders.out, "\"0\"  \"pending\" business " + platform::quoted(hostile) +
                            " for \"@me\"  photos no  device \"D\"\n"
                            "Damaged entries, not readable as sticker orders (`wrenfold delete PATH` removes one):\n"
                            "  \"stickerOrder/2\"  not an object\n");

  service.answer("GET /stickerOrder.json", {200, json(Value::string(hostile)), {}});
  EXPECT_EQ(run({"orders"}).out,
            "No sticker orders.\n"
            "Damaged entries, not readable as sticker orders (`wrenfold delete PATH` removes one):\n"
            "  \"stickerOrder\"  not an object of entries\n");
}

TEST_F(OperatorServiceAnswersTest, AnExportNamesWhatTheServiceLeftOut) {
  const Value tree = Value::object({{"channelRequest", Value::object({{key, request(hostile)}})}});
  service.answer("GET /.json", {200, json(tree), leftOut});
  service.answer("GET /v1/import", {200, R"({"version": 12})", {}});
  const CommandRun exported = run({"export"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  const Value written = platform::json::parse(exported.out).value();
  EXPECT_EQ(*written.find("channelRequest"), *tree.find("channelRequest"));
  EXPECT_EQ(*written.find("$version"), platform::json::parse(R"({"service": 12})").value());
  EXPECT_EQ(exported.err,
            "wrenfold: the export leaves out 7 stored entries the service cannot read:\n"
            "  \"channelRequest/a\\u{1B}b\"\n"
            "  \"channelRequest/\\x{FF}\\x{9B}31m\"\n"
            "  \"channelRequest/\\u{202E}x\"\n"
            "  and 4 more that the service did not name\n"
            "wrenfold: `wrenfold delete --server URL PATH` removes one\n");

  // A service of an earlier version gives no directory version: the export records none, and says so.
  service.answer("GET /v1/import", {404, R"({"error": "Not found"})", {}});
  const CommandRun older = run({"export"});
  EXPECT_EQ(older.status, 0) << older.err;
  EXPECT_EQ(platform::json::parse(older.out).value().find("$version"), nullptr);
  EXPECT_NE(older.err.find("the service gives no directory version"), std::string::npos) << older.err;
}

TEST_F(OperatorServiceAnswersTest, ErrorTextsOfTheServiceAreQuoted) {
  const std::string notJson = testsupport::kInvalidUtf8 + "\x1b[2J";
  service.answer("GET /channels.json", {500, notJson, {}});
  const CommandRun checked = run({"check-links"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.err, "wrenfold: cannot read the directory's channels: " + platform::quoted(notJson) + "\n");

  service.answer(R"(POST /v1/push/send {"topic":"all","title":"T","body":"B","data":{}})",
                 {400, json(Value::object({{"error", Value::string(hostile)}})), {}});
  const CommandRun pushed = run({"push", "T", "B"});
  EXPECT_EQ(pushed.status, 1);
  EXPECT_EQ(pushed.err, "wrenfold: the service did not send the push: " + platform::quoted(hostile) + "\n");

  service.answer("POST /v1/requests/R1:approve", {500, json(Value::object({{"error", Value::string(hostile)}})), {}});
  const CommandRun decided = run({"approve", "R1"});
  EXPECT_EQ(decided.status, 1);
  EXPECT_EQ(decided.err, "wrenfold: cannot record the decision: " + platform::quoted(hostile) + "\n");
}

TEST_F(OperatorServiceAnswersTest, ADecisionOnADamagedRequestSaysWhyAndHowToRemoveIt) {
  const std::string unknown = R"({"error": "No channel request has the key"})";
  service.answer("POST /v1/requests/bad:reject", {404, unknown, {}});
  service.answer("GET /channelRequest/bad.json", {200, R"({"status": 5})", {}});
  service.answer("POST /v1/requests/lost:reject", {404, unknown, {}});
  service.answer("GET /channelRequest/lost.json", {500, R"({"error": "a stored value is not JSON"})", {}});
  service.answer("POST /v1/requests/none:reject", {404, unknown, {}});
  service.answer("GET /channelRequest/none.json", {200, "null", {}});

  EXPECT_EQ(run({"reject", "bad"}).err,
            "wrenfold: \"channelRequest/bad\" is not a readable channel request (device is missing; timestamp is "
            "missing; status is not a text; channel is missing); nothing changed (`wrenfold delete "
            "\"channelRequest/bad\"` removes it)\n");
  EXPECT_EQ(run({"reject", "lost"}).err,
            "wrenfold: \"channelRequest/lost\" is not a readable channel request (the service cannot read it: a "
            "stored value is not JSON); nothing changed (`wrenfold delete \"channelRequest/lost\"` removes it)\n");
  EXPECT_EQ(run({"reject", "none"}).err, "wrenfold: no channel request has the key \"none\"; nothing changed\n");
}

TEST_F(OperatorServiceAnswersTest, DeleteReadsWhatItRemovesAndRemovesWhatTheServiceCannotRead) {
  service.answer("GET /channelRequest/bad.json", {200, R"({"status": 5})", {}});
  service.answer("DELETE /channelRequest/bad.json", {200, "null", {}});
  service.answer("GET /channelRequest/lost.json", {500, R"({"error": "a stored value is not JSON"})", {}});
  service.answer("DELETE /channelRequest/lost.json", {200, "null", {}});
  service.answer("GET /channelRequest/none.json", {200, "null", {}});
  service.answer("DELETE /channelRequest/none.json", {200, "null", {}});

  const CommandRun removed = run({"delete", "channelRequest/bad"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "Removed \"channelRequest/bad\", which held:\n{\"status\":5}\n");
  const CommandRun unreadable = run({"delete", "channelRequest/lost"});
  EXPECT_EQ(unreadable.status, 0) << unreadable.err;
  EXPECT_EQ(unreadable.out,
            "Removed \"channelRequest/lost\" (the service could not read what it held: \"a stored value is not "
            "JSON\").\n");
  const CommandRun nothing = run({"delete", "channelRequest/none"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_EQ(nothing.err, "wrenfold: nothing is stored at \"channelRequest/none\"; nothing changed\n");
  const CommandRun refused = run({"delete", "channelRequest/denied"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "wrenfold: cannot read \"channelRequest/denied\": \"Not found\"; nothing changed\n");

  std::vector<std::string> deletes;
  for (const std::string& call : service.received()) {
    if (call.starts_with("DELETE")) deletes.push_back(call);
  }
  EXPECT_EQ(deletes, (std::vector<std::string>{"DELETE /channelRequest/bad.json", "DELETE /channelRequest/lost.json",
                                               "DELETE /channelRequest/none.json"}))
      << "the removal is sent unless the read was refused";
}

TEST_F(OperatorServiceAnswersTest, RevokeNamesTheRevokedAccountsOfARequestOrADevice) {
  service.answer(R"(POST /v1/revoke {"request":"R1"})",
                 {200,
                  json(Value::object(
                      {{"revoked", Value::array({Value::string("acct\x1b]0;x\x07"), Value::string("acct2\xe2\x80\xae")})}})),
                  {}});
  service.answer(R"(POST /v1/revoke {"device":"D9"})", {404, R"({"error": "No account wrote as D9"})", {}});
  service.answer(R"(POST /v1/revoke {"device":"D1"})", {200, R"({"revoked": ["a1"]})", {}});
  service.answer(R"(POST /v1/revoke {"request":"R2"})", {200, R"({"revoked": "a1"})", {}});

  const CommandRun byRequest = run({"revoke", "R1"});
  EXPECT_EQ(byRequest.status, 0) << byRequest.err;
  EXPECT_EQ(byRequest.out,
            "Revoked 2 accounts of the request \"R1\"; their sessions end now:\n"
            "  \"acct\\u{1B}]0;x\\u{7}\"\n"
            "  \"acct2\\u{202E}\"\n");
  // The option may stand before the command word.
  const CommandRun byDevice = run({"--device", "D1", "revoke"});
  EXPECT_EQ(byDevice.status, 0) << byDevice.err;
  EXPECT_EQ(byDevice.out, "Revoked 1 account of the device \"D1\"; their sessions end now:\n  \"a1\"\n");
  const CommandRun none = run({"revoke", "--device", "D9"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err,
            "wrenfold: no account to revoke for the device \"D9\" (\"No account wrote as D9\"); nothing changed\n");
  const CommandRun unclear = run({"revoke", "R2"});
  EXPECT_EQ(unclear.status, 1);
  EXPECT_NE(unclear.err.find("did not say which"), std::string::npos) << unclear.err;

  for (const std::vector<std::string>& usage : std::vector<std::vector<std::string>>{
           {"revoke"}, {"revoke", "R1", "--device", "D1"}, {"revoke", "--device="}, {"revoke", "R1", "R2"}}) {
    const CommandRun refused = run(usage);
    EXPECT_EQ(refused.status, 2) << usage.back();
    EXPECT_NE(refused.err.find("usage: wrenfold revoke"), std::string::npos) << refused.err;
  }
  for (const std::string& call : service.received()) {
    EXPECT_TRUE(call.starts_with("POST /v1/revoke {")) << call;
  }
  EXPECT_EQ(service.received().size(), 4u) << "a usage error sends nothing";
}

}  // namespace
