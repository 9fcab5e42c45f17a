// The requests of each operation of the hosted backend, as the hosted REST forms give them:
// method, path, query and body, as a loopback service receives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/hosted/HttpTransport.h"
#include "platform/services/hosted/RestForms.h"
#include "tests/platform/services/hosted/HostedFixture.h"

namespace platform::services {
namespace {

namespace json = platform::json;
using Query = std::vector<std::pair<std::string, std::string>>;

struct Form {
  const char* operation;
  std::function<void()> run;
  std::string method;
  std::string path;
  Query query;
  std::string body;  // JSON compared as values when both parse, else as text
  std::vector<std::pair<std::string, std::string>> headers;
};

bool sameBody(const std::string& expected, const std::string& actual) {
  const auto a = json::parse(expected);
  const auto b = json::parse(actual);
  if (!expected.empty() && a.ok() && b.ok()) return a.value() == b.value();
  return expected == actual;
}

using HostedRequestFormsTest = testsupport::HostedFixture;

TEST_F(HostedRequestFormsTest, EachOperationSendsTheHostedRestForm) {
  const HostedSettings settings = service_.settings();
  // Sends a call built by the request forms, and waits for its answer.
  const auto sendRaw = [this](HttpCall call) {
    bool done = false;
    hosted_.transport->send(std::move(call), [&](HttpAnswer) { done = true; });
    waitFor([&] { return done; });
  };
  const json::Value timestamp = json::Value::integer(1700000000);
  const std::vector<Form> forms = {
      {"read of a node",
       [&] {
         read({{"categories"}, "", std::nullopt});
       },
       "GET",
       "/categories.json",
       {{"auth", "id-1"}},
       "",
       {}},
      {"read below a node, keys encoded",
       [&] {
         read({{"channelRequest", "a b?c&d=\u00e9"}, "", std::nullopt});
       },
       "GET",
       "/channelRequest/a b?c&d=\u00e9.json",
       {{"auth", "id-1"}},
       "",
       {}},
      {"ordered read",
       [&] {
         read({{"stickers"}, "timestamp", std::nullopt});
       },
       "GET",
       "/stickers.json",
       {{"orderBy", "\"timestamp\""}, {"auth", "id-1"}},
       "",
       {}},
      {"equal-to query with a string",
       [&] {
         read({{"channels"}, "username", "we\"ird&name"});
       },
       "GET",
       "/channels.json",
       {{"orderBy", "\"username\""}, {"equalTo", "\"we\\\"ird&name\""}, {"auth", "id-1"}},
       "",
       {}},
      {"equal-to query with a number",
       [&] { sendRaw(rest::read(settings, {"stickers"}, "timestamp", &timestamp, "id-1")); },
       "GET",
       "/stickers.json",
       {{"orderBy", "\"timestamp\""}, {"equalTo", "1700000000"}, {"auth", "id-1"}},
       "",
       {}},
      {"multi-path update",
       [&] {
         update({"channelRequest", "c1"}, json::Object{{"status", json::Value::string("pending")},
                                                       {"channel/title", json::Value::string("Title")},
                                                       {"timestamp", json::Value::number(1.5)}});
       },
       "PATCH",
       "/channelRequest/c1.json",
       {{"auth", "id-1"}},
       R"({"status":"pending","channel/title":"Title","timestamp":1.5})",
       {{"content-type", "application/json"}}},
      {"sign-up",
       [&] { sendRaw(rest::signUp(settings)); },
       "POST",
       "/v1/accounts:signUp",
       {{"key", "test-key"}},
       R"({"returnSecureToken":true})",
       {{"content-type", "application/json"}}},
      {"refresh",
       [&] { sendRaw(rest::refresh(settings, "refresh-1")); },
       "POST",
       "/v1/token",
       {{"key", "test-key"}},
       "grant_type=refresh_token&refresh_token=refresh-1",
       {{"content-type", "application/x-www-form-urlencoded"}}},
      {"storage download",
       [&] {
         bool done = false;
         hosted_.set.storage->download("config/admin.json", 1024, [&](auto, auto) { done = true; });
         waitFor([&] { return done; });
       },
       "GET",
       "/v0/b/wrenfold/o/config/admin.json",
       {{"alt", "media"}},
       "",
       {{"authorization", "Firebase id-1"}}},
      {"push stream",
       [&] {
         bool answered = false;
         hosted_.messaging->subscribe("all", [&](auto) { answered = true; });
         waitFor([&] { return answered; });
       },
       "GET",
       "/v1/push/stream",
       {{"topic", "all"}, {"auth", "id-1"}},
       "",
       {{"accept", "text/event-stream"}}},
  };
  ASSERT_FALSE(signIn().has_value());  // id-1, refresh-1
  for (const Form& form : forms) {
    SCOPED_TRACE(form.operation);
    service_.forget();
    form.run();
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, form.method);
    EXPECT_EQ(request.path, form.path);
    // The order of the parameters carries no meaning.
    Query sent = request.query;
    Query expected = form.query;
    std::sort(sent.begin(), sent.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(sameBody(form.body, request.body)) << request.body;
    for (const auto& [name, value] : form.headers) {
      EXPECT_EQ(request.headers.count(name) ? request.headers.at(name) : "", value) << name;
    }
  }
}

TEST(HostedRequestForms, TheStorageNameIsOneEncodedSegmentOfTheAddress) {
  HostedSettings settings;
  settings.storageBucketUrl = "https://storage.example/v0/b/bucket/";
  EXPECT_EQ(rest::download(settings, "config/admin.json", 10, "t").url,
            "https://storage.example/v0/b/bucket/o/config%2Fadmin.json?alt=media");
}

TEST(HostedRequestForms, TheRootIsReadAsDotJson) {
  HostedSettings settings;
  settings.databaseUrl = "https://db.example/";
  EXPECT_EQ(rest::read(settings, {}, "", nullptr, "a+b").url, "https://db.example/.json?auth=a%2Bb");
}

TEST(HostedRequestForms, SignInAnswersOfEitherShapeGiveTheTokens) {
  const auto signUp = rest::signInAnswer(R"({"idToken":"i","refreshToken":"r","expiresIn":"1800","localId":"u"})");
  ASSERT_TRUE(signUp);
  EXPECT_EQ(signUp->idToken, "i");
  EXPECT_EQ(signUp->refreshToken, "r");
  EXPECT_EQ(signUp->expiresInSeconds, 1800);
  EXPECT_EQ(signUp->userId, "u");
  const auto refresh = rest::signInAnswer(R"({"id_token":"i2","refresh_token":"r2","expires_in":"3600","user_id":"u"})");
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->idToken, "i2");
  EXPECT_FALSE(rest::signInAnswer(R"({"idToken":"","refreshToken":"r"})"));
  EXPECT_FALSE(rest::signInAnswer("not json"));
}

TEST(HostedRequestForms, DirectoryServiceAddressesAreHostsOnly) {
  EXPECT_TRUE(directoryServiceSettings("http://127.0.0.1:8080", ""));
  EXPECT_TRUE(directoryServiceSettings("https://directory.example/", ""));
  for (const char* bad : {"", "127.0.0.1:8080", "ftp://host", "http://host/path", "http://user@host", "http://host?x=1",
                          "http://host#top", "http:// host"}) {
    EXPECT_FALSE(directoryServiceSettings(bad, "")) << bad;
  }
  const auto settings = directoryServiceSettings("http://127.0.0.1:8080/", "k");
  EXPECT_EQ(settings->databaseUrl, "http://127.0.0.1:8080");
  EXPECT_EQ(settings->signUpUrl, "http://127.0.0.1:8080/v1/accounts:signUp");
  EXPECT_EQ(settings->tokenRefreshUrl, "http://127.0.0.1:8080/v1/token");
  EXPECT_EQ(settings->storageBucketUrl, "http://127.0.0.1:8080/v0/b/wrenfold");
  EXPECT_EQ(settings->pushStreamUrl, "http://127.0.0.1:8080/v1/push/stream");
}

}  // namespace
}  // namespace platform::services
