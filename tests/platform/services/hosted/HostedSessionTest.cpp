// Anonymous sign-in on the hosted services: tokens kept in the key store, one round trip per
// launch, refreshed before expiry, a new account when the refresh token is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/services/hosted/HostedSession.h"
#include "tests/platform/services/hosted/HostedFixture.h"

namespace platform::services {
namespace {

using HostedSessionTest = testsupport::HostedFixture;

TEST_F(HostedSessionTest, TheFirstLaunchSignsUpAndKeepsTheTokensInAPrivateKeyStore) {
  ASSERT_FALSE(signIn().has_value());
  EXPECT_EQ(service_.count("POST", "/v1/accounts:signUp"), 1u);
  EXPECT_EQ(hosted_.session->userId(), "user-1");

  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "keystore.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const auto kept = keyStore_->read(HostedSession::kKeyStoreItem);
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->find("refresh-1"), std::string::npos);
  EXPECT_NE(kept->find("id-1"), std::string::npos);
}

TEST_F(HostedSessionTest, EveryLaunchSignsInWithOneRoundTripThatRefreshesTheKeptToken) {
  ASSERT_FALSE(signIn().has_value());
  for (int launch = 0; launch < 2; ++launch) {
    open();
    service_.forget();
    ASSERT_FALSE(signIn().has_value());
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/token");
  }
  EXPECT_EQ(service_.count("POST", "/v1/accounts:signUp"), 0u);
  // The refreshed token is the one reads carry.
  read({{"categories"}, "", std::nullopt});
  EXPECT_EQ(service_.requests().back().parameter("auth"), "id-3");
}

TEST_F(HostedSessionTest, ARefusedRefreshTokenGivesWayToANewAccount) {
  ASSERT_FALSE(signIn().has_value());
  service_.revokeRefreshToken("refresh-1");
  open();
  service_.forget();
  ASSERT_FALSE(signIn().has_value());
  EXPECT_EQ(service_.count("POST", "/v1/token"), 1u);
  EXPECT_EQ(service_.count("POST", "/v1/accounts:signUp"), 1u);
  EXPECT_NE(keyStore_->read(HostedSession::kKeyStoreItem)->find("refresh-2"), std::string::npos);
}

TEST_F(HostedSessionTest, AServiceThatCannotBeReachedOrFailsIsASignInError) {
  ASSERT_FALSE(signIn().has_value());
  // A refresh that fails for the service's sake keeps the account for the next attempt.
  service_.failNext("/v1/token", 503, R"({"error":"busy"})");
  open();
  EXPECT_TRUE(signIn().has_value());
  EXPECT_NE(keyStore_->read(HostedSession::kKeyStoreItem)->find("refresh-1"), std::string::npos);
  ASSERT_FALSE(signIn().has_value());

  auto unreachable = service_.settings();
  unreachable.signUpUrl = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/v1/accounts:signUp";
  unreachable.tokenRefreshUrl = unreachable.signUpUrl;
  std::filesystem::remove(folder_ / "keystore.json");
  open(unreachable);
  EXPECT_TRUE(signIn().has_value());
}

TEST_F(HostedSessionTest, ATokenCloseToItsExpiryIsRefreshedBeforeARead) {
  ASSERT_FALSE(signIn().has_value());
  advance(3600 - HostedSession::kRefreshMargin + 1);
  service_.forget();
  read({{"categories"}, "", std::nullopt});
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/v1/token");
  EXPECT_EQ(requests[1].parameter("auth"), "id-2");
}

TEST_F(HostedSessionTest, ATokenTheServiceCallsExpiredIsRefreshedAndTheCallMadeOnceMore) {
  service_.setNode("/categories", R"({"c":{"name":"News"}})");
  ASSERT_FALSE(signIn().has_value());
  service_.expireToken("id-1");
  const auto value = read({{"categories"}, "", std::nullopt});
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->find("c"));
  EXPECT_EQ(service_.requests().back().parameter("auth"), "id-2");
}

TEST_F(HostedSessionTest, CallsMadeBeforeSignInWaitForOneSignUp) {
  service_.setNode("/categories", R"({"c":{"name":"News"}})");
  int answered = 0;
  for (int i = 0; i < 3; ++i) hosted_.set.database->read({{"categories"}, "", std::nullopt}, [&](auto) { ++answered; });
  waitFor([&] { return answered == 3; });
  EXPECT_EQ(service_.count("POST", "/v1/accounts:signUp"), 1u);
}

TEST_F(HostedSessionTest, TokensNeverReachTheDebugLog) {
  service_.failNext("/channels", 500, R"({"error":"boom"})");
  ASSERT_FALSE(signIn().has_value());
  read({{"channels"}, "", std::nullopt});
  service_.revokeRefreshToken("refresh-1");
  open();
  ASSERT_FALSE(signIn().has_value());
  ASSERT_FALSE(log().empty());
  for (const std::string& line : log()) {
    EXPECT_EQ(line.find("id-"), std::string::npos) << line;
    EXPECT_EQ(line.find("refresh-"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace platform::services
