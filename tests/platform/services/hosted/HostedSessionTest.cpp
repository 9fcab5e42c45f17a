// Anonymous sign-in on the hosted services: tokens kept in the key store, one round trip per
// launch, refreshed before expiry, a new account when the refresh token is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/services/hosted/HostedSession.h"
#include "tests/platform/services/hosted/HostedFixture.h"

namespace platform::services {
namespace {

namespace json = platform::json;
using HostedSessionTest = testsupport::HostedFixture;

struct KeptSession {
  std::string refreshToken;
  std::string userId;
};

// The session's tokens as the key store holds them.
KeptSession keptSession(KeyStore& store) {
  const auto text = store.read(HostedSession::kKeyStoreItem);
  if (!text) return {};
  const auto parsed = json::parse(*text);
  if (!parsed.ok()) return {};
  KeptSession kept;
  if (const std::string* token = parsed.value().findString("refreshToken")) kept.refreshToken = *token;
  if (const std::string* user = parsed.value().findString("userId")) kept.userId = *user;
  return kept;
}
KeptSession keptSession(KeyStore&& store) { return keptSession(store); }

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

TEST_F(HostedSessionTest, EveryRotatedRefreshTokenIsKeptBeforeItsIdTokenIsUsed) {
  service_.setNode("/categories", R"({"c":{"name":"News"}})");
  ASSERT_FALSE(signIn().has_value());  // refresh-1
  for (int launch = 2; launch <= 3; ++launch) {
    advance(3600);  // the kept ID token has expired
    open();
    service_.forget();
    // The call that needs the refreshed ID token is held at the service: the key store on disk
    // already holds the refresh token that came with it.
    service_.hold("/categories");
    std::optional<std::optional<json::Value>> value;
    hosted_.set.database->read({{"categories"}, "", std::nullopt}, [&](auto read) { value = std::move(read); });
    waitForService([&] { return service_.count("GET", "/categories.json") == 1; });
    const auto kept = keptSession(FileKeyStore(folder_ / "keystore.json"));
    EXPECT_EQ(kept.refreshToken, "refresh-" + std::to_string(launch));
    EXPECT_EQ(kept.userId, "user-1");
    service_.release();
    waitFor([&] { return value.has_value(); });
    EXPECT_TRUE(*value);
    // The launch presented the token the launch before it was given.
    const auto requests = service_.requests();
    ASSERT_EQ(requests[0].path, "/v1/token");
    EXPECT_EQ(requests[0].body, "grant_type=refresh_token&refresh_token=refresh-" + std::to_string(launch - 1));
  }
  EXPECT_EQ(service_.count("POST", "/v1/accounts:signUp"), 0u);
}

TEST_F(HostedSessionTest, ARefreshTokenRefusedAsInvalidGivesWayToANewAccount) {
  struct Case {
    const char* why;
    std::function<void(const std::string& firstLaunch)> arrange;
  } cases[] = {
      {"revoked", [&](const std::string&) { service_.revokeRefreshToken(keptSession(*keyStore_).refreshToken); }},
      {"rotated out (a key store from before the last refresh)",
       [&](const std::string& firstLaunch) {
         open();
         ASSERT_FALSE(signIn().has_value());
         keyStore_->write(HostedSession::kKeyStoreItem, firstLaunch);
       }},
      {"unknown to the service (expired)",
       [&](const std::string& firstLaunch) {
         std::string stale = firstLaunch;
         const std::string token = keptSession(*keyStore_).refreshToken;
         stale.replace(stale.find(token), token.size(), "refresh-999");
         keyStore_->write(HostedSession::kKeyStoreItem, stale);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(folder_ / "keystore.json");
    open();
    ASSERT_FALSE(signIn().has_value());
    const std::string firstLaunch = *keyStore_->read(HostedSession::kKeyStoreItem);
    c.arrange(firstLaunch);
    const std::string refused = keptSession(*keyStore_).refreshToken;
    open();
    service_.forget();
    ASSERT_FALSE(signIn().has_value());
    EXPECT_EQ(service_.count("POST", "/v1/token"), 1u);
    EXPECT_EQ(service_.count("POST", "/v1/accounts:signUp"), 1u);
    const auto kept = keptSession(*keyStore_);
    EXPECT_NE(kept.refreshToken, refused);
    EXPECT_EQ(hosted_.session->userId(), kept.userId);
    // The new account's token is the one the next launch refreshes.
    open();
    service_.forget();
    ASSERT_FALSE(signIn().has_value());
    EXPECT_EQ(service_.count("POST", "/v1/accounts:signUp"), 0u);
  }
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
