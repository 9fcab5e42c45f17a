// The service's routes as a table: method × address × caller × body → status and answer,
// against a real PostgreSQL (no HTTP here; ServiceHttpTest covers the wire).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "service/auth/IdTokens.h"
#include "tests/service/ServiceFixture.h"

namespace {

using platform::json::Value;

const char* kDirectory = R"({
  "categories": {"tech": {"title": "Tech", "subtitle": "s", "icon": "i", "timestamp": 1, "order": 1}},
  "channels": {
    "c1": {"username": "a", "categoryId": "tech", "origin": "admin", "shareLink": "l", "terms": ["x"], "timestamp": 1, "order": 4},
    "c2": {"username": "b", "categoryId": "tech", "origin": "admin", "shareLink": "l", "terms": ["y"], "timestamp": 1, "order": 9}},
  "stickers": {"p1": {"username": "u", "uuid": "x", "title": "Pack", "order": 1, "timestamp": 1,
                      "stickers": [{"uuid": "s", "emoji": "e", "url": "l"}]}}
})";

const char* kRequests = R"({
    "R1": {"device": "D1", "status": "pending", "timestamp": 5, "channel": {"id": "R1", "username": "new",
           "categoryId": "tech", "origin": "user", "shareLink": "https://t.me/new", "terms": ["New"], "timestamp": 4, "order": 0}},
    "R2": {"device": "D2", "status": "rejected", "timestamp": 6, "channel": {"id": "R2", "username": "old",
           "categoryId": "tech", "origin": "user", "shareLink": "https://t.me/old", "terms": ["Old"], "timestamp": 4, "order": 0}}
})";

// A request as the application sends it, made now.
std::string request(const std::string& key) {
  const auto now = std::to_string(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  return R"({"channel": {"id": ")" + key + R"(", "categoryId": "tech", "terms": ["New", "Tech"], "username": "n",
      "shareLink": "https://t.me/n", "origin": "user", "timestamp": )" + now + R"(, "order": 0},
      "device": "D3", "status": "pending", "timestamp": )" + now + "}";
}

std::string nested(int levels) {
  std::string text = "1";
  for (int i = 0; i < levels; ++i) text = "{\"a\": " + text + "}";
  return text;
}

class RouteTableTest : public testsupport::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    if (HasFatalFailure()) return;
    auto imported = call({"POST", "/v1/import", kDirectory, {operatorHeader()}});
    ASSERT_EQ(imported.status, 200) << bodyOf(imported);
    auto requests = call({"PUT", "/channelRequest.json", kRequests, {operatorHeader()}});
    ASSERT_EQ(requests.status, 200) << bodyOf(requests);
    auto stored = call({"POST", "/v0/b/wrenfold/o?name=config%2Fadmin.json", R"({"interstitialAdStatus": true})",
                        {operatorHeader(), {"content-type", "application/json"}}});
    ASSERT_EQ(stored.status, 200) << bodyOf(stored);
    device_ = signUp();
    auto connection = database_.connect();
    const std::string secret = service::auth::loadSigningSecret(*connection).value();
    expired_ = service::auth::IdTokens(secret, [] { return int64_t{1000}; }).issue("U1");
    forged_ = service::auth::IdTokens("another secret").issue("U1");
  }

  std::string device_, expired_, forged_;
};

enum class Who { nobody, device, op, expired, forged };

TEST_F(RouteTableTest, Routes) {
  struct Case {
    Who who;
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string answerHolds;
  };
  const std::vector<Case> cases = {
      // Reads of the directory.
      {Who::device, "GET", "/categories.json", "", 200, R"("tech":{"icon":"i")"},
      {Who::device, "GET", "/categories/tech/title.json", "", 200, R"("Tech")"},
      {Who::device, "GET", "/channels/c1/terms.json", "", 200, R"(["x"])"},
      {Who::device, "GET", "/channels/zz.json", "", 200, "null"},
      {Who::nobody, "GET", "/categories.json", "", 401, R"({"error":"Permission denied"})"},
      {Who::expired, "GET", "/categories.json", "", 401, "Auth token is expired"},
      {Who::forged, "GET", "/categories.json", "", 401, "Could not parse auth token."},
      {Who::device, "GET", "/.json", "", 401, "Permission denied"},
      // Equal-to queries, JSON-encoded as the hosted database takes them.
      {Who::device, "GET", "/channels.json?orderBy=%22username%22&equalTo=%22a%22", "", 200, R"({"c1":{)"},
      {Who::device, "GET", "/channels.json?orderBy=%22username%22&equalTo=%22nobody%22", "", 200, "{}"},
      {Who::device, "GET", "/channels.json?orderBy=%22categoryId%22", "", 200, R"("c2":{)"},
      {Who::device, "GET", "/channels.json?orderBy=%22order%22&equalTo=4", "", 400,
       R"(Index not defined, add \".indexOn\": \"order\", for path \"/channels\", to the rules)"},
      {Who::device, "GET", "/channels.json?orderBy=username&equalTo=%22a%22", "", 400,
       "orderBy must be a valid JSON encoded path"},
      {Who::device, "GET", "/channels.json?equalTo=%22a%22", "", 400, "orderBy must be defined"},
      {Who::device, "GET", "/channels.json?orderBy=%22username%22&equalTo=%7B%7D", "", 400, "equalTo must be"},
      {Who::device, "GET", "/channels.json?limitToFirst=1", "", 400, "Unsupported query parameter: limitToFirst"},
      {Who::device, "GET", "/channels.json?orderBy=%22%24key%22", "", 400, "not supported"},
      {Who::device, "GET", "/a.b.json", "", 400, "Invalid path"},
      {Who::device, "GET", "/a%5Bb.json", "", 400, "Invalid path"},
      // A device's own requests only.
      {Who::device, "GET", "/channelRequest.json?orderBy=%22device%22&equalTo=%22D1%22", "", 200, R"("R1":{)"},
      {Who::device, "GET", "/channelRequest.json", "", 401, "Permission denied"},
      {Who::device, "GET", "/channelRequest/R1.json", "", 401, "Permission denied"},
      // Writes.
      {Who::device, "PATCH", "/channelRequest/N1.json", request("N1"), 200, R"("status":"pending")"},
      {Who::device, "PATCH", "/channelRequest/N1.json", request("N1"), 401, "Permission denied"},
      {Who::nobody, "PATCH", "/channelRequest/N2.json", request("N2"), 401, "Permission denied"},
      {Who::device, "PATCH", "/channelRequest/N2.json", "{not json", 400, "Invalid data"},
      {Who::device, "PATCH", "/channelRequest/N2.json", "[1, 2]", 400, "Invalid data"},
      {Who::device, "PUT", "/channelRequest/N2.json", nested(40), 400, "deeper than 32"},
      {Who::device, "PATCH", "/channelRequest/N2.json", R"({"a/b": 1, "a": 2})", 400, "Invalid data"},
      {Who::device, "PATCH", "/channelRequest/N2.json", R"({"a.b": 1})", 400, "Invalid data"},
      {Who::device, "PATCH", "/channelRequest/N2.json", "{\"device\": \"x\\u0000y\"}", 400, "U+0000"},
      {Who::device, "PUT", "/channels/c9.json", R"({"username": "z"})", 401, "Permission denied"},
      {Who::device, "DELETE", "/channelRequest/R1.json", "", 401, "Permission denied"},
      {Who::op, "PUT", "/channels/c9.json", R"({"username": "z"})", 200, R"({"username":"z"})"},
      {Who::op, "GET", "/channels/c9/username.json", "", 200, R"("z")"},
      {Who::op, "DELETE", "/channels/c9.json", "", 200, "null"},
      {Who::op, "PUT", "/channels/c9.json?print=silent", R"({"username": "z"})", 204, ""},
      {Who::op, "PUT", "/.json", "3", 400, "the root holds only named children"},
      {Who::op, "POST", "/channels.json", "{}", 405, "GET, PUT, PATCH and DELETE"},
      {Who::device, "GET", "/somewhere", "", 404, "Not found"},
      // Storage.
      {Who::device, "GET", "/v0/b/wrenfold/o/config%2Fadmin.json?alt=media", "", 200, R"({"interstitialAdStatus": true})"},
      {Who::device, "GET", "/v0/b/wrenfold/o/config%2Fadmin.json", "", 200, R"("size":"30")"},
      {Who::nobody, "GET", "/v0/b/wrenfold/o/config%2Fadmin.json?alt=media", "", 401, R"("code":401)"},
      {Who::device, "GET", "/v0/b/wrenfold/o/config%2Fother.json?alt=media", "", 404, R"("code":404)"},
      {Who::device, "POST", "/v0/b/wrenfold/o?name=config%2Fadmin.json", "{}", 403, R"("code":403)"},
      // Sign-in.
      {Who::nobody, "POST", "/v1/token?key=any", "grant_type=refresh_token&refresh_token=nope", 400, "INVALID_REFRESH_TOKEN"},
      {Who::nobody, "POST", "/v1/token?key=any", "grant_type=password", 400, "INVALID_GRANT_TYPE"},
      {Who::nobody, "GET", "/v1/accounts:signUp?key=any", "", 405, R"("code":405)"},
      // The operator's routes.
      {Who::device, "POST", "/v1/requests/R1:approve", "", 401, "operator"},
      {Who::op, "POST", "/v1/requests/R9:approve", "", 404, "No channel request has the key R9"},
      {Who::op, "POST", "/v1/requests/R2:approve", "", 409, "was rejected already"},
      {Who::op, "POST", "/v1/requests/R1:approve", "", 200, R"({"key":"R1","status":"approved"})"},
      {Who::op, "GET", "/channels/R1/order.json", "", 200, "10"},
      {Who::op, "POST", "/v1/requests/R1:reject", "", 409, "was approved already"},
      {Who::op, "POST", "/v1/requests/R1:delete", "", 404, "Not found"},
      {Who::device, "POST", "/v1/push/send", R"({"topic": "all", "title": "t", "body": "b"})", 401, "operator"},
      {Who::op, "POST", "/v1/push/send", R"({"topic": "all", "title": 3, "body": "b"})", 400, "Invalid push"},
      {Who::op, "POST", "/v1/push/send", R"({"topic": "all", "title": "t", "body": "b"})", 200, R"({"name":"messages/)"},
      {Who::device, "POST", "/v1/import", "{}", 401, "operator"},
      {Who::op, "POST", "/v1/import", R"({"categories": {}, "channels": {}})", 400, "stickers: missing"},
      {Who::op, "POST", "/v1/import", R"({"categories": {}, "channels": {}, "stickers": {}, "channelRequest": {}})", 200,
       R"({"imported":{"categories":0,"channels":0,"stickers":0}})"},
      {Who::op, "GET", "/channelRequest/N1/status.json", "", 200, R"("pending")"},
  };
  for (const Case& c : cases) {
    Call request{c.method, c.target, c.body, {}};
    switch (c.who) {
      case Who::nobody: break;
      case Who::op: request.headers.push_back(operatorHeader()); break;
      case Who::device:
      case Who::expired:
      case Who::forged: {
        const std::string& token = c.who == Who::device ? device_ : c.who == Who::expired ? expired_ : forged_;
        if (c.target.starts_with("/v0/")) {
          request.headers.emplace_back("authorization", "Firebase " + token);
        } else {
          request.target += (c.target.find('?') == std::string::npos ? "?auth=" : "&auth=") + token;
        }
        break;
      }
    }
    const auto answer = call(request);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target << " → " << bodyOf(answer);
    EXPECT_NE(bodyOf(answer).find(c.answerHolds), std::string::npos)
        << c.method << " " << c.target << " → " << bodyOf(answer);
  }
}

TEST_F(RouteTableTest, ReadsCarryAnETagThatChangesWithTheNode) {
  const std::string target = "/channels.json?auth=" + device_;
  auto first = call({"GET", target});
  ASSERT_EQ(first.status, 200);
  std::string etag;
  for (const auto& [name, value] : first.headers) {
    if (name == "ETag") etag = value;
  }
  ASSERT_FALSE(etag.empty());
  auto again = call({"GET", target, "", {{"if-none-match", etag}}});
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(bodyOf(again), "");
  EXPECT_EQ(call({"GET", "/channelRequest.json?orderBy=%22device%22&equalTo=%22D1%22&auth=" + device_, "",
                  {{"if-none-match", etag}}}).status, 200)
      << "a tag stands for one node and query";
  // A write elsewhere leaves the tag; a write in the node changes it.
  ASSERT_EQ(call({"PATCH", "/channelRequest/N1.json?auth=" + device_, request("N1")}).status, 200);
  EXPECT_EQ(call({"GET", target, "", {{"if-none-match", etag}}}).status, 304);
  ASSERT_EQ(call({"PATCH", "/channels/c1.json", R"({"username": "a2"})", {operatorHeader()}}).status, 200);
  auto changed = call({"GET", target, "", {{"if-none-match", etag}}});
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(bodyOf(changed).find(R"("username":"a2")"), std::string::npos) << bodyOf(changed);
}

TEST_F(RouteTableTest, LargeReadsGoOutCompressedToClientsThatTakeGzip) {
  std::string channels = "{";
  for (int i = 0; i < 50; ++i) {
    channels += (i ? "," : "") + std::string("\"k") + std::to_string(i) + R"(": {"username": "u)" + std::to_string(i) +
                R"(", "categoryId": "tech", "terms": ["a", "b"], "shareLink": "https://t.me/u"})";
  }
  ASSERT_EQ(call({"PUT", "/channels.json", channels + "}", {operatorHeader()}}).status, 200);
  auto plain = call({"GET", "/channels.json?auth=" + device_});
  auto packed = call({"GET", "/channels.json?auth=" + device_, "", {{"accept-encoding", "deflate, gzip;q=0.9"}}});
  ASSERT_EQ(packed.status, 200);
  EXPECT_LT(bodyOf(packed).size(), bodyOf(plain).size() / 3);
  EXPECT_EQ(bodyOf(packed).substr(0, 2), "\x1f\x8b");
  bool saysGzip = false;
  for (const auto& [name, value] : packed.headers) saysGzip = saysGzip || (name == "Content-Encoding" && value == "gzip");
  EXPECT_TRUE(saysGzip);
  auto refused = call({"GET", "/channels.json?auth=" + device_, "", {{"accept-encoding", "gzip;q=0"}}});
  EXPECT_EQ(bodyOf(refused), bodyOf(plain));
}

TEST_F(RouteTableTest, ARefreshTokenGetsNewIdTokensForTheSameAccount) {
  auto signedUp = call({"POST", "/v1/accounts:signUp?key=any", "{\"returnSecureToken\": true}"});
  ASSERT_EQ(signedUp.status, 200);
  auto account = platform::json::parse(bodyOf(signedUp)).value();
  EXPECT_EQ(*account.findString("expiresIn"), "3600");
  auto refreshed = call({"POST", "/v1/token?key=any", "grant_type=refresh_token&refresh_token=" + *account.findString("refreshToken"),
                         {{"content-type", "application/x-www-form-urlencoded"}}});
  ASSERT_EQ(refreshed.status, 200) << bodyOf(refreshed);
  auto tokens = platform::json::parse(bodyOf(refreshed)).value();
  EXPECT_EQ(*tokens.findString("user_id"), *account.findString("localId"));
  EXPECT_EQ(*tokens.findString("expires_in"), "3600");
  EXPECT_EQ(call({"GET", "/categories.json?auth=" + *tokens.findString("id_token")}).status, 200);
}

TEST_F(RouteTableTest, TwoOperatorsCannotBothDecideOneRequest) {
  std::vector<int> statuses(2);
  std::thread approve([&] { statuses[0] = call({"POST", "/v1/requests/R1:approve", "", {operatorHeader()}}).status; });
  std::thread reject([&] { statuses[1] = call({"POST", "/v1/requests/R1:reject", "", {operatorHeader()}}).status; });
  approve.join();
  reject.join();
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{200, 409}));
}

TEST_F(RouteTableTest, AWriteThePostgresRefusesIsReportedAsFailedAndLeavesNothing) {
  auto connection = database_.connect();
  ASSERT_TRUE(connection->exec("ALTER TABLE tree_versions ADD CONSTRAINT refuse CHECK (version < 0) NOT VALID").ok());
  auto answer = call({"PATCH", "/channelRequest/N1.json?auth=" + device_, request("N1")});
  EXPECT_EQ(answer.status, 500) << bodyOf(answer);
  EXPECT_EQ(bodyOf(answer).find("pending"), std::string::npos);
  ASSERT_TRUE(connection->exec("ALTER TABLE tree_versions DROP CONSTRAINT refuse").ok());
  EXPECT_EQ(bodyOf(call({"GET", "/channelRequest/N1.json", "", {operatorHeader()}})), "null");
}

}  // namespace
