#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "platform/runtime/ReadFile.h"
#include "platform/web/Url.h"
#include "service/DirectoryService.h"
#include "service/auth/ServiceKeys.h"
#include "tests/service/PgTestDatabase.h"

namespace testsupport {

inline std::string repositoryRulesText() {
  return platform::readFile(WRENFOLD_SOURCE_DIR "/resources/database.rules.json").value();
}

// A directory service on a database of its own, called without HTTP: each request's answer
// is awaited.
class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_CLUSTER(database_);
    service::ServiceOptions options;
    options.conninfo = database_.conninfo();
    options.rulesText = repositoryRulesText();
    options.connections = 4;
    adjustOptions(options);
    auto opened = service::DirectoryService::open(options);
    ASSERT_TRUE(opened.ok()) << opened.error();
    service_ = std::move(opened).value();
    auto connection = database_.connect();
    auto token = service::auth::replaceOperatorToken(*connection);
    ASSERT_TRUE(token.ok());
    operatorToken_ = token.value();
  }

  // Changes the options of the service SetUp() opens (limits, connections) before it does.
  virtual void adjustOptions(service::ServiceOptions& /*options*/) {}

  struct Call {
    std::string method = "GET";
    std::string target;  // path and query, as sent ("/channels.json?orderBy=%22username%22")
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
  };

  service::api::ApiAnswer call(const Call& call) {
    service::api::ApiRequest request;
    request.method = call.method;
    const size_t question = call.target.find('?');
    // As the HTTP server hands it over: percent escapes of the path decoded.
    request.path = platform::web::percentDecode(call.target.substr(0, question)).value_or("?");
    if (question != std::string::npos) {
      auto query = service::api::parseQuery(std::string_view(call.target).substr(question + 1));
      EXPECT_TRUE(query) << call.target;
      request.query = query.value_or(request.query);
    }
    request.headers = call.headers;
    request.body = call.body;
    std::promise<service::api::ApiAnswer> answered;
    auto future = answered.get_future();
    service_->handle(std::move(request), [&answered](service::api::ApiAnswer answer) { answered.set_value(answer); });
    return future.get();
  }

  static std::string bodyOf(const service::api::ApiAnswer& answer) { return answer.body ? *answer.body : ""; }

  std::pair<std::string, std::string> operatorHeader() const { return {"authorization", "Bearer " + operatorToken_}; }

  // Signs a device up; its ID token.
  std::string signUp() {
    auto answer = call({"POST", "/v1/accounts:signUp?key=any", R"({"returnSecureToken": true})"});
    EXPECT_EQ(answer.status, 200) << bodyOf(answer);
    auto parsed = platform::json::parse(bodyOf(answer));
    const std::string* token = parsed.ok() ? parsed.value().findString("idToken") : nullptr;
    return token ? *token : "";
  }

  PgTestDatabase database_;
  std::unique_ptr<service::DirectoryService> service_;
  std::string operatorToken_;
};

}  // namespace testsupport
