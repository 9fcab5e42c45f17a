// Reads, writes and downloads of the hosted backend: what arrives, and the failure paths.
#include <gtest/gtest.h>

#include "platform/services/hosted/HostedDatabase.h"
#include "tests/platform/services/hosted/HostedFixture.h"

namespace platform::services {
namespace {

namespace json = platform::json;
using HostedDatabaseTest = testsupport::HostedFixture;

json::Value parsed(const char* text) { return json::parse(text).value(); }

TEST(HostedValues, NullsAreNeverDelivered) {
  struct Case {
    const char* given;
    const char* delivered;  // nullptr: no value
  } cases[] = {
      {"null", nullptr},
      {"{}", nullptr},
      {R"({"a":null})", nullptr},
      {R"({"a":1,"b":null,"c":{"d":null}})", R"({"a":1})"},
      {R"([1,2,3])", R"([1,2,3])"},
      {R"([null,{"x":1},null,"z"])", R"({"1":{"x":1},"3":"z"})"},
      {R"("text")", R"("text")"},
  };
  for (const Case& c : cases) {
    const auto value = withoutNulls(parsed(c.given));
    if (!c.delivered) {
      EXPECT_FALSE(value) << c.given;
    } else {
      ASSERT_TRUE(value) << c.given;
      EXPECT_EQ(*value, parsed(c.delivered)) << c.given;
    }
  }
}

TEST_F(HostedDatabaseTest, AReadDeliversTheNodeAndAnAbsentNodeNothing) {
  service_.setNode("/channels", R"({"c1":{"username":"one"},"c2":{"username":"two"}})");
  const auto value = read({{"channels"}, "", std::nullopt});
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, parsed(R"({"c1":{"username":"one"},"c2":{"username":"two"}})"));
  EXPECT_FALSE(read({{"nothing"}, "", std::nullopt}));
}

TEST_F(HostedDatabaseTest, AFailedReadDeliversNoValueAndIsLogged) {
  ASSERT_FALSE(signIn().has_value());
  service_.setNode("/channels", R"({"c1":{"username":"one"}})");
  struct Case {
    const char* why;
    std::function<void()> arrange;
  } cases[] = {
      {"service error", [&] { service_.failNext("/channels", 500, R"({"error":"boom"})"); }},
      {"permission denied", [&] { service_.failNext("/channels", 401, R"({"error":"Permission denied"})"); }},
      {"unavailable", [&] { service_.failNext("/channels", 503, R"({"error":"Service Unavailable"})"); }},
      {"no JSON", [&] { service_.failNext("/channels", 200, "<html>"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    c.arrange();
    const size_t lines = log().size();
    EXPECT_FALSE(read({{"channels"}, "", std::nullopt}));
    ASSERT_GT(log().size(), lines);
    EXPECT_NE(log().back().find("Hosted read failed"), std::string::npos) << log().back();
    // A reader that must tell a failure from an absent node is given it.
    c.arrange();
    const auto checked = readChecked({{"channels"}, "", std::nullopt});
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.kind(), ErrorKind::Unavailable);
  }
  const auto absent = readChecked({{"nothing"}, "", std::nullopt});
  ASSERT_TRUE(absent.ok()) << absent.error();
  EXPECT_FALSE(absent.value()) << "an absent node is no failure";
  // "Permission denied" is the rules' answer, not the token's: it is not retried.
  EXPECT_EQ(service_.count("POST", "/v1/token"), 0u);
  EXPECT_TRUE(read({{"channels"}, "", std::nullopt}));
}

TEST_F(HostedDatabaseTest, AReadThatNeverAnswersFailsAtTheTimeLimit) {
  auto settings = service_.settings();
  settings.requestTimeout = std::chrono::milliseconds(500);
  open(settings);
  ASSERT_FALSE(signIn().has_value());
  service_.hold("/channels");
  EXPECT_FALSE(read({{"channels"}, "", std::nullopt}));
  const auto checked = readChecked({{"channels"}, "", std::nullopt});
  EXPECT_FALSE(checked.ok()) << "a read that timed out is no absent node";
  service_.release();
}

TEST_F(HostedDatabaseTest, AWriteIsDoneOnlyWhenTheServiceAcknowledgedIt) {
  ASSERT_FALSE(signIn().has_value());
  const json::Object request{{"status", json::Value::string("pending")}};
  EXPECT_FALSE(update({"channelRequest", "c1"}, request).has_value());

  struct Case {
    const char* why;
    int status;
    const char* body;
    const char* message;
  } cases[] = {
      {"refused by the rules", 401, R"({"error":"Permission denied"})", "Permission denied"},
      {"refused write", 500, R"({"error":"the write was refused"})", "the write was refused"},
      {"service unavailable", 503, R"({"error":"Service Unavailable"})", "Service Unavailable"},
      {"no message", 502, "", "HTTP status 502"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    service_.failNext("/channelRequest", c.status, c.body);
    const auto error = update({"channelRequest", "c1"}, request);
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
  }

  auto settings = service_.settings();
  settings.requestTimeout = std::chrono::milliseconds(500);
  open(settings);
  service_.hold("/channelRequest");
  EXPECT_TRUE(update({"channelRequest", "c1"}, request).has_value());
  service_.release();

  settings.databaseUrl = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort());
  open(settings);
  EXPECT_TRUE(update({"channelRequest", "c1"}, request).has_value());
}

TEST_F(HostedDatabaseTest, DownloadsDeliverTheFileOrAnError) {
  service_.setFile("config/admin.json", R"({"interstitialAdStatus":true})");
  service_.setFile("config/big.json", std::string(2048, 'x'));
  struct Case {
    const char* name;
    size_t maxSize;
    std::optional<std::string> data;
  } cases[] = {
      {"config/admin.json", 1048576, R"({"interstitialAdStatus":true})"},
      {"config/missing.json", 1048576, std::nullopt},
      {"config/big.json", 1024, std::nullopt},
      {"config/big.json", 2048, std::string(2048, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.maxSize));
    std::optional<std::string> data;
    std::optional<ServiceError> error;
    bool done = false;
    hosted_.set.storage->download(c.name, c.maxSize, [&](auto bytes, auto failure) {
      data = std::move(bytes);
      error = std::move(failure);
      done = true;
    });
    waitFor([&] { return done; });
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(error.has_value(), !c.data.has_value());
  }
}

}  // namespace
}  // namespace platform::services
