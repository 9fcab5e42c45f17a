#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/json/JsonValue.h"
#include "service/DirectoryService.h"
#include "tests/service/ServiceFixture.h"

namespace testsupport {

// A directory service on a database of its own, with helpers for accounts: sign-ups from a
// chosen client address, refreshes, and reads as a device, on this service or another one
// opened on the same database.
class AuthFixture : public ServiceFixture {
 protected:
  struct Account {
    std::string localId;
    std::string idToken;
    std::string refreshToken;
  };

  // Another service process's worth of service on this fixture's database.
  std::unique_ptr<service::DirectoryService> openAnother(const service::ServiceLimits& limits = {}) {
    service::ServiceOptions options;
    options.conninfo = database_.conninfo();
    options.rulesText = repositoryRulesText();
    options.connections = 4;
    options.limits = limits;
    auto opened = service::DirectoryService::open(options);
    EXPECT_TRUE(opened.ok()) << opened.error();
    return opened.ok() ? std::move(opened).value() : nullptr;
  }

  static service::api::ApiAnswer send(service::DirectoryService& on, service::api::ApiRequest request) {
    std::promise<service::api::ApiAnswer> answered;
    auto future = answered.get_future();
    on.handle(std::move(request), [&answered](service::api::ApiAnswer answer) { answered.set_value(answer); });
    return future.get();
  }

  service::DirectoryService& main() { return *service_; }

  service::api::ApiAnswer signUpFrom(service::DirectoryService& on, const std::string& address) {
    service::api::ApiRequest request;
    request.method = "POST";
    request.path = "/v1/accounts:signUp";
    request.query = {{"key", "any"}};
    request.body = R"({"returnSecureToken": true})";
    request.clientAddress = address;
    return send(on, std::move(request));
  }

  Account newAccount(service::DirectoryService* on = nullptr) {
    auto answer = signUpFrom(on ? *on : main(), "192.0.2.1");
    EXPECT_EQ(answer.status, 200) << bodyOf(answer);
    auto parsed = platform::json::parse(bodyOf(answer));
    if (!parsed.ok()) return {};
    auto text = [&](const char* name) {
      const std::string* value = parsed.value().findString(name);
      return value ? *value : std::string();
    };
    return {text("localId"), text("idToken"), text("refreshToken")};
  }

  service::api::ApiAnswer refresh(const std::string& refreshToken, service::DirectoryService* on = nullptr) {
    service::api::ApiRequest request;
    request.method = "POST";
    request.path = "/v1/token";
    request.query = {{"key", "any"}};
    request.headers = {{"content-type", "application/x-www-form-urlencoded"}};
    request.body = "grant_type=refresh_token&refresh_token=" + refreshToken;
    return send(on ? *on : main(), std::move(request));
  }

  // A refresh's new tokens (empty when it was refused).
  static Account tokensOf(const service::api::ApiAnswer& answer) {
    auto parsed = platform::json::parse(bodyOf(answer));
    if (answer.status != 200 || !parsed.ok()) return {};
    auto text = [&](const char* name) {
      const std::string* value = parsed.value().findString(name);
      return value ? *value : std::string();
    };
    return {text("user_id"), text("id_token"), text("refresh_token")};
  }

  // The status of a read of /categories.json as the device holding `idToken`.
  int readAs(const std::string& idToken, service::DirectoryService* on = nullptr) {
    service::api::ApiRequest request;
    request.method = "GET";
    request.path = "/categories.json";
    request.query = {{"auth", idToken}};
    return send(on ? *on : main(), std::move(request)).status;
  }

  service::api::ApiAnswer revoke(const std::string& body) { return call({"POST", "/v1/revoke", body, {operatorHeader()}}); }

  // Waits up to `seconds` for `condition`.
  static bool eventually(const std::function<bool()>& condition, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  int64_t count(const std::string& sql) {
    auto connection = database_.connect();
    auto result = connection->exec(sql);
    EXPECT_TRUE(result.ok()) << sql << ": " << (result.ok() ? "" : result.error().message);
    return result.ok() ? result.integer(0, 0).value_or(-1) : -1;
  }
  void run(const std::string& sql, const std::vector<service::pg::PgParam>& params = {}) {
    auto connection = database_.connect();
    auto result = connection->exec(sql, params);
    EXPECT_TRUE(result.ok()) << sql << ": " << (result.ok() ? "" : result.error().message);
  }
};

}  // namespace testsupport
