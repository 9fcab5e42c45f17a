#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/DebugLog.h"
#include "platform/services/hosted/HostedServices.h"
#include "platform/services/keystore/KeyStore.h"
#include "tests/platform/services/hosted/FakeHostedService.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// The hosted backend against a FakeHostedService, on a manual clock, with its key store in a
// file and the debug log captured.
class HostedFixture : public MainQueueTest {
 protected:
  void SetUp() override {
    MainQueueTest::SetUp();
    previousSink_ = platform::DebugLog::setSink([this](const std::string& line) {
      std::lock_guard lock(logMutex_);
      log_.push_back(line);
    });
    open();
  }
  void TearDown() override {
    hosted_ = {};
    platform::DebugLog::setSink(previousSink_);
    MainQueueTest::TearDown();
  }

  // (Re)opens the backend, as a new launch does, on the same key store file.
  void open(std::optional<platform::services::HostedSettings> settings = std::nullopt) {
    hosted_ = {};
    keyStore_ = std::make_shared<platform::services::FileKeyStore>(folder_ / "keystore.json");
    hosted_ = platform::services::makeHostedServices(settings ? *settings : service_.settings(), keyStore_);
  }

  // Runs the main queue until `done` holds (real time passes for the network meanwhile).
  static void waitFor(const std::function<bool()>& done) { ASSERT_TRUE(runMainUntil(done, std::chrono::seconds(20))); }
  // The same for a condition that the service's threads make true (no main-queue task need
  // follow): it is checked every few milliseconds too.
  static void waitForService(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      platform::MainQueue::shared().runUntil(done, std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done());
  }

  std::optional<platform::services::ServiceError> signIn() {
    std::optional<std::optional<platform::services::ServiceError>> result;
    hosted_.set.auth->signInAnonymously([&](auto error) { result = error; });
    waitFor([&] { return result.has_value(); });
    return result.value_or(platform::services::ServiceError{"no answer"});
  }
  std::optional<platform::json::Value> read(const platform::services::DatabaseQuerySpec& query) {
    std::optional<std::optional<platform::json::Value>> result;
    hosted_.set.database->read(query, [&](auto value) { result = std::move(value); });
    waitFor([&] { return result.has_value(); });
    return result.value_or(std::nullopt);
  }
  platform::Result<std::optional<platform::json::Value>> readChecked(const platform::services::DatabaseQuerySpec& query) {
    std::optional<platform::Result<std::optional<platform::json::Value>>> result;
    hosted_.set.database->readChecked(query, [&](auto value) { result = std::move(value); });
    waitFor([&] { return result.has_value(); });
    if (!result) return platform::unavailable("no answer");
    return std::move(*result);
  }
  std::optional<platform::services::ServiceError> update(const std::vector<std::string>& path,
                                                         platform::json::Object values) {
    std::optional<std::optional<platform::services::ServiceError>> result;
    hosted_.set.database->updateChildren(path, std::move(values), [&](auto error) { result = error; });
    waitFor([&] { return result.has_value(); });
    return result.value_or(platform::services::ServiceError{"no answer"});
  }

  std::vector<std::string> log() const {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  FakeHostedService service_;
  TempDir folder_;
  std::shared_ptr<platform::services::FileKeyStore> keyStore_;
  platform::services::HostedServices hosted_;

 private:
  platform::DebugLog::Sink previousSink_;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
};

}  // namespace testsupport
