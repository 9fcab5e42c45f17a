// Sign-ups per client address per hour: counted in memory, bounded, answered 429 with
// Retry-After past the quota; other addresses go on.
#include <gtest/gtest.h>

#include "service/auth/SignUpQuota.h"
#include "tests/service/AuthFixture.h"

namespace {

using namespace std::chrono_literals;
using service::auth::SignUpQuota;

TEST(SignUpQuotaTest, EachAddressHasItsQuotaPerWindowOfAnHour) {
  SignUpQuota quota;
  const auto start = SignUpQuota::Clock::time_point() + 1000h;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(quota.admit("192.0.2.1", 3, start + i * 1s).allowed);
  const auto refused = quota.admit("192.0.2.1", 3, start + 600s);
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.retryAfter, 3000s);
  EXPECT_TRUE(quota.admit("192.0.2.2", 3, start + 600s).allowed);
  // Refusals count nothing; the window ends an hour after it began.
  EXPECT_EQ(quota.admit("192.0.2.1", 3, start + 3599s).retryAfter, 1s);
  EXPECT_TRUE(quota.admit("192.0.2.1", 3, start + 3600s).allowed);
}

TEST(SignUpQuotaTest, AFloodOfAddressesCostsNoMoreThanTheBoundAndLocksNobodyOut) {
  SignUpQuota quota(1000);
  const auto start = SignUpQuota::Clock::time_point() + 1000h;
  for (int i = 0; i < 100'000; ++i) {
    EXPECT_TRUE(quota.admit("2001:db8::" + std::to_string(i), 30, start + std::chrono::milliseconds(i)).allowed);
  }
  EXPECT_EQ(quota.trackedAddresses(), 1000u);
  EXPECT_TRUE(quota.admit("192.0.2.1", 30, start + 100s).allowed);
  // Ended windows are forgotten.
  EXPECT_TRUE(quota.admit("192.0.2.2", 30, start + 2h).allowed);
  EXPECT_EQ(quota.trackedAddresses(), 1u);
}

class SignUpRouteQuotaTest : public testsupport::AuthFixture {};

TEST_F(SignUpRouteQuotaTest, PastTheQuotaSignUpIsRefusedWithRetryAfterAndOtherAddressesGoOn) {
  service::ServiceLimits limits;
  limits.signUpsPerAddressPerHour = 3;
  auto limited = openAnother(limits);
  ASSERT_TRUE(limited);
  const int64_t before = count("SELECT count(*) FROM accounts");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(signUpFrom(*limited, "198.51.100.7").status, 200);
  auto refused = signUpFrom(*limited, "198.51.100.7");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(bodyOf(refused),
            R"({"error":{"code":429,"message":"TOO_MANY_ATTEMPTS_TRY_LATER","status":"RESOURCE_EXHAUSTED"}})");
  std::string retryAfter;
  for (const auto& [name, value] : refused.headers) {
    if (name == "Retry-After") retryAfter = value;
  }
  ASSERT_FALSE(retryAfter.empty());
  EXPECT_GT(std::stoi(retryAfter), 3500);
  EXPECT_LE(std::stoi(retryAfter), 3600);
  EXPECT_EQ(count("SELECT count(*) FROM accounts"), before + 3);

  EXPECT_EQ(signUpFrom(*limited, "198.51.100.8").status, 200);
}

}  // namespace
