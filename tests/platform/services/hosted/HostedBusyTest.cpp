// Answers 429 ("too many requests"): an operation tries once more after the Retry-After when
// that wait fits within its time limit, never more than once, and otherwise fails as it would.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "platform/services/hosted/BusyRetry.h"
#include "platform/services/hosted/RetryAfter.h"
#include "tests/platform/services/hosted/HostedFixture.h"

namespace platform::services {
namespace {

constexpr const char* kBusy = R"({"error":"Too many requests"})";
constexpr const char* kSignInBusy =
    R"({"error":{"code":429,"message":"TOO_MANY_ATTEMPTS_TRY_LATER","status":"RESOURCE_EXHAUSTED"}})";

// An HTTP date `seconds` after the main queue's clock.
std::string httpDate(double seconds) {
  const time_t at = static_cast<time_t>(MainQueue::shared().now() + seconds);
  std::tm parts{};
  gmtime_r(&at, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

TEST(RetryAfter, SecondsAndHttpDatesAreReadAndAnythingElseIsNot) {
  const TimeStamp now = 1445412480 - 30;  // 30 s before Wed, 21 Oct 2015 07:28:00 GMT
  struct Case {
    std::string header;
    std::optional<double> seconds;
  } cases[] = {
      {"1", 1},
      {" 120 ", 120},
      {"0", 0},
      {"99999999999999999999999999999", kLongestRetryAfterSeconds},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 30},
      {"Wednesday, 21-Oct-15 07:28:00 GMT", 30},
      {"Wed Oct 21 07:28:00 2015", 30},
      {"Wed, 21 Oct 2015 07:27:00 GMT", 0},  // already past
      {"Thu, 21 Oct 2100 07:28:00 GMT", kLongestRetryAfterSeconds},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT; x=\"y\"", std::nullopt},
      {std::string(100, '1'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(retryAfterSeconds(c.header, now), c.seconds) << c.header;
}

class BusyRetryTest : public testsupport::MainQueueTest {};

HttpAnswer busy(const std::string& retryAfter) {
  HttpAnswer answer;
  answer.status = 429;
  answer.retryAfter = retryAfter;
  return answer;
}

TEST_F(BusyRetryTest, TheWaitMustFitInWhatIsLeftOfTheLimitAndIsAllowedOnce) {
  BusyRetry allowance(std::chrono::seconds(10));
  HttpAnswer fine;
  fine.status = 200;
  EXPECT_FALSE(allowance.waitBeforeRetry(fine));  // not a 429: taken as it is, nothing spent
  advance(4);
  EXPECT_EQ(allowance.remaining(), std::chrono::seconds(6));
  EXPECT_EQ(allowance.waitBeforeRetry(busy("5")), Seconds(5));
  EXPECT_FALSE(allowance.waitBeforeRetry(busy("1")));  // spent

  BusyRetry late(std::chrono::seconds(10));
  advance(4);
  EXPECT_FALSE(late.waitBeforeRetry(busy("6")));  // would leave no time for the try
  advance(10);
  EXPECT_EQ(late.remaining(), std::chrono::milliseconds(0));
}

class HostedBusyTest : public testsupport::HostedFixture {
 protected:
  // How many times the log says an operation waits to try once more.
  size_t retriesAnnounced() const {
    size_t count = 0;
    for (const std::string& line : log()) count += line.find("the service is busy") != std::string::npos;
    return count;
  }

  // Runs `start` (an operation that sets `done` when it completes); when `waits` is set, the
  // operation must announce its one retry and is let through it by moving the clock that far.
  void runThrough(const std::function<void()>& start, const std::function<bool()>& done, std::optional<double> waits) {
    const size_t announced = retriesAnnounced();
    start();
    if (waits) {
      waitFor([&] { return retriesAnnounced() == announced + 1; });
      EXPECT_FALSE(done());
      advance(*waits);
    }
    waitFor(done);
    // No further try comes, however long one waits.
    advance(HttpTransport::Limits{}.total.count());
    EXPECT_EQ(retriesAnnounced(), announced + (waits ? 1 : 0));
  }
};

TEST_F(HostedBusyTest, AReadIsTriedOnceMoreOnlyWhenTheWaitFitsTheTimeLimit) {
  ASSERT_EQ(service_.settings().requestTimeout, std::chrono::seconds(10));
  service_.setNode("/channels", R"({"c1":{"username":"one"}})");
  ASSERT_FALSE(signIn().has_value());
  struct Case {
    const char* why;
    std::function<std::string()> retryAfter;
    int busyAnswers;
    size_t requests;
    bool delivered;
  } cases[] = {
      {"Retry-After 1, then the node", [] { return "1"; }, 1, 2, true},
      {"Retry-After as a date, then the node", [] { return httpDate(2); }, 1, 2, true},
      {"busy again after the wait", [] { return "1"; }, 2, 2, false},
      {"busy on every try: two requests, not more", [] { return "1"; }, 20, 2, false},
      {"a wait that leaves no time", [] { return "10"; }, 1, 1, false},
      {"a wait beyond the time limit", [] { return "11"; }, 1, 1, false},
      {"a date beyond the time limit", [] { return httpDate(3600); }, 1, 1, false},
      {"no Retry-After", [] { return ""; }, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    service_.forget();
    const std::string retryAfter = c.retryAfter();
    service_.failNext("/channels", 429, kBusy, c.busyAnswers, retryAfter);
    std::optional<std::optional<json::Value>> value;
    runThrough(
        [&] {
          hosted_.set.database->read({{"channels"}, "", std::nullopt}, [&](auto read) { value = read; });
        },
        [&] { return value.has_value(); },
        c.requests == 2 ? retryAfterSeconds(retryAfter, MainQueue::shared().now()) : std::nullopt);
    EXPECT_EQ(value->has_value(), c.delivered);
    EXPECT_EQ(service_.count("GET", "/channels.json"), c.requests);
    service_.clearFailures();
  }
}

TEST_F(HostedBusyTest, AnOperationWaitsOnceWhateverTheTokenRefusalsBetween) {
  service_.setNode("/channels", R"({"c1":{"username":"one"}})");
  ASSERT_FALSE(signIn().has_value());
  service_.failNext("/channels", 429, kBusy, 1, "1");
  service_.failNext("/channels", 401, R"({"error":"Auth token is expired"})");
  service_.failNext("/channels", 429, kBusy, 1, "1");
  std::optional<std::optional<json::Value>> value;
  runThrough(
      [&] {
        hosted_.set.database->read({{"channels"}, "", std::nullopt}, [&](auto read) { value = read; });
      },
      [&] { return value.has_value(); }, 1);
  EXPECT_FALSE(value->has_value());
  EXPECT_EQ(service_.count("GET", "/channels.json"), 3u);
  EXPECT_EQ(service_.count("POST", "/v1/token"), 1u);
}

TEST_F(HostedBusyTest, AChannelRequestBusyOnEveryTryFailsAfterTwoRequests) {
  ASSERT_FALSE(signIn().has_value());
  service_.failNext("/channelRequest", 429, kBusy, 20, "1");
  std::optional<std::optional<ServiceError>> error;
  runThrough(
      [&] {
        hosted_.set.database->updateChildren({"channelRequest", "c1"}, {{"status", json::Value::string("pending")}},
                                             [&](auto failure) { error = failure; });
      },
      [&] { return error.has_value(); }, 1);
  ASSERT_TRUE(error->has_value());
  EXPECT_NE((*error)->message.find("Too many requests"), std::string::npos) << (*error)->message;
  EXPECT_EQ(service_.count("PATCH", "/channelRequest/c1.json"), 2u);

  // Once the service takes requests again, the same request goes through.
  service_.clearFailures();
  service_.failNext("/channelRequest", 429, kBusy, 1, "1");
  runThrough(
      [&] {
        error.reset();
        hosted_.set.database->updateChildren({"channelRequest", "c1"}, {{"status", json::Value::string("pending")}},
                                             [&](auto failure) { error = failure; });
      },
      [&] { return error.has_value(); }, 1);
  EXPECT_FALSE(error->has_value());
}

TEST_F(HostedBusyTest, ASignUpAnswered429IsTriedOnceMore) {
  struct Case {
    const char* why;
    int busyAnswers;
    bool signedIn;
  } cases[] = {
      {"busy once", 1, true},
      {"busy on every try", 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(folder_ / "keystore.json");
    open();
    service_.forget();
    service_.failNext("/v1/accounts:signUp", 429, kSignInBusy, c.busyAnswers, "1");
    std::optional<std::optional<ServiceError>> error;
    runThrough([&] { hosted_.set.auth->signInAnonymously([&](auto failure) { error = failure; }); },
               [&] { return error.has_value(); }, 1);
    EXPECT_EQ(!error->has_value(), c.signedIn);
    if (error->has_value()) {
      EXPECT_NE((*error)->message.find("TOO_MANY_ATTEMPTS_TRY_LATER"), std::string::npos) << (*error)->message;
    }
    EXPECT_EQ(service_.count("POST", "/v1/accounts:signUp"), 2u);
    service_.clearFailures();
  }
}

}  // namespace
}  // namespace platform::services
