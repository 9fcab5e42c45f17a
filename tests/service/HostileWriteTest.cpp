// Writes as a hostile device sends them: past the bounds, without a token while the tree is
// locked, racing for one key, flooding its quotas, with numbers PostgreSQL cannot give back;
// and a stored entry that cannot be read. Against a real PostgreSQL, without HTTP.
#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <thread>

#include "service/pg/PgTransaction.h"
#include "service/tree/TreeTable.h"
#include "tests/service/ServiceFixture.h"

namespace {

using namespace std::chrono_literals;

// A channel request as the application sends it, made now.
std::string requestBody(const std::string& key, const std::string& device, const std::string& username) {
  const std::string now = std::to_string(std::time(nullptr)) + ".25";
  return R"({"channel": {"id": ")" + key + R"(", "categoryId": "tech", "terms": ["Some", "title", ")" + username +
         R"(", "Tech"], "username": ")" + username + R"(", "shareLink": "https://t.me/)" + username +
         R"(", "origin": "user", "timestamp": )" + now + R"(, "order": 0}, "device": ")" + device +
         R"(", "status": "pending", "timestamp": )" + now + "}";
}

std::string header(const service::api::ApiAnswer& answer, const std::string& name) {
  for (const auto& [field, value] : answer.headers) {
    if (field == name) return value;
  }
  return "";
}

class HostileWriteTest : public testsupport::ServiceFixture {
 protected:
  void adjustOptions(service::ServiceOptions& options) override {
    options.connections = 2;
    options.limits.answerDeadline = 2s;
    options.limits.requestsPerAccountPerHour = perHour_;
    options.limits.pendingRequestsPerAccount = pending_;
  }
  void SetUp() override {
    ServiceFixture::SetUp();
    if (HasFatalFailure()) return;
    device_ = signUp();
    other_ = signUp();
  }

  service::api::ApiAnswer sendRequest(const std::string& token, const std::string& key, const std::string& username,
                                      const std::string& device = "DEV-1") {
    return call({"PATCH", "/channelRequest/" + key + ".json?auth=" + token, requestBody(key, device, username)});
  }

  // Holds the whole tree's write lock on a connection of its own, as a long write would.
  std::unique_ptr<service::pg::PgConnection> holdTreeLock() {
    auto holder = database_.connect();
    EXPECT_TRUE(holder->exec("BEGIN").ok());
    service::tree::TreeTable table(*holder);
    const std::vector<service::rules::PlannedWrite> wholeTree{{{}, platform::json::Value()}};
    EXPECT_FALSE(table.lockFor(wholeTree));
    return holder;
  }

  size_t perHour_ = 100;
  size_t pending_ = 100;
  std::string device_, other_;
};

TEST_F(HostileWriteTest, BoundsRefuseAWriteBeforeAnyWork) {
  const auto children = [](int count) {
    std::string object = "{";
    for (int i = 0; i < count; ++i) object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": 1";
    return object + "}";
  };
  const std::string manyPaths = children(2000);
  std::string manyTerms = R"({"terms": [)";
  for (int i = 0; i < 300; ++i) manyTerms += (i ? ",\"t\"" : "\"t\"");
  manyTerms += "]}";
  std::string manyNodes = "{";
  for (int i = 0; i < 30; ++i)
    manyNodes += (i ? ",\"k" : "\"k") + std::to_string(i) + R"(": [1,2,3,4,5,6,7,8,9,10,
      1,2,3,4,5,6,7,8,9,10,1,2,3,4,5,6,7,8,9,10,1,2,3,4,5,6,7,8,9,10])";
  manyNodes += "}";
  const std::string tooLong = R"({"device": ")" + std::string(70 * 1024, 'x') + "\"}";
  struct Case {
    std::string target;
    std::string body;
    int status;
    std::string answerHolds;
  };
  const std::vector<Case> cases = {
      {"/channelRequest/NEW.json", manyPaths, 400, "at most 32 paths"},
      {"/.json", manyPaths, 400, "at most 32 paths"},
      {"/channelRequest/NEW/channel.json", manyTerms, 400, "at most 256 children"},
      {"/channelRequest/NEW.json", manyNodes, 400, "at most 1024 values"},
      {"/channelRequest/NEW.json", tooLong, 413, "at most 65536 bytes"},
      {"/channelRequest/NEW.json", children(16000), 413, "at most 65536 bytes"},
  };
  // The tree is locked meanwhile: none of these may wait for it.
  auto holder = holdTreeLock();
  for (const Case& c : cases) {
    for (const std::string& auth : {std::string(), "?auth=" + device_}) {
      const auto answer = call({"PATCH", c.target + auth, c.body});
      EXPECT_EQ(answer.status, c.status) << c.target << auth.substr(0, 6) << " → " << bodyOf(answer).substr(0, 200);
      EXPECT_NE(bodyOf(answer).find(c.answerHolds), std::string::npos) << bodyOf(answer).substr(0, 200);
    }
  }
  // The operator's writes are bounded by the body's size only.
  EXPECT_EQ(call({"PATCH", "/channelRequest/NEW.json?print=silent", manyTerms, {operatorHeader()}}).status, 503)
      << "the operator's write waits for the lock, then runs out of time";
}

TEST_F(HostileWriteTest, WritesTheRulesRefuseWithoutDataNeverWaitForALock) {
  auto holder = holdTreeLock();
  const std::string smallRoot = R"({"channels/x/username": "x", "categories/y/title": "y", "stickers/z/title": "z"})";
  // Anonymous, or to where no device may write: refused at once, the lock untouched.
  EXPECT_EQ(call({"PATCH", "/.json", smallRoot}).status, 401);
  EXPECT_EQ(call({"PATCH", "/.json?auth=" + device_, smallRoot}).status, 401);
  EXPECT_EQ(call({"PUT", "/channels/x.json?auth=" + device_, R"({"username": "x"})"}).status, 401);
  EXPECT_EQ(sendRequest("", "ANON", "anon").status, 401);
  // A write the rules may allow needs the data: it waits for the lock, and runs out of time.
  EXPECT_EQ(sendRequest(device_, "WAITS", "waits").status, 503);
  holder.reset();
  EXPECT_EQ(sendRequest(device_, "WAITS", "waits").status, 200);
}

TEST_F(HostileWriteTest, ARequestPastItsDeadlineFreesItsWorkerAndItsTransaction) {
  auto holder = holdTreeLock();
  // Both workers take a write that waits for the lock; both are cancelled at the deadline.
  auto first = std::async(std::launch::async, [&] { return call({"PUT", "/channels/a.json", "1", {operatorHeader()}}); });
  auto second = std::async(std::launch::async, [&] { return call({"PUT", "/channels/b.json", "2", {operatorHeader()}}); });
  EXPECT_EQ(first.get().status, 503);
  EXPECT_EQ(second.get().status, 503);
  // With the lock still held, the workers serve again, and nothing of ours waits in PostgreSQL.
  EXPECT_EQ(call({"GET", "/categories.json?auth=" + device_}).status, 200);
  auto waiting =
      holder->exec("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'");
  ASSERT_TRUE(waiting.ok());
  EXPECT_EQ(waiting.integer(0, 0).value_or(-1), 0);
  holder.reset();
  EXPECT_EQ(call({"GET", "/channels/a.json", "", {operatorHeader()}}).status, 200);
  EXPECT_EQ(bodyOf(call({"GET", "/channels/a.json", "", {operatorHeader()}})), "null") << "the cancelled write left nothing";
}

TEST_F(HostileWriteTest, NumbersAreStoredSoThatTheyReadBackOrRefused) {
  struct Case {
    std::string written;
    int status;
    std::string readBack;  // the number read back; empty when refused
  };
  const std::vector<Case> cases = {
      {"1e20", 400, ""},
      {"-1e19", 400, ""},
      {"1.8446744073709552e19", 400, ""},
      {"1e308", 400, ""},
      {"1.5e19", 200, "15000000000000000000"},
      {"-9.2e18", 200, "-9200000000000000000"},
      {"9007199254740993", 200, "9007199254740993"},
      {"18446744073709551615", 200, "18446744073709551615"},
      {"1e-300", 200, "1e-300"},
      {"1700000000.123456", 200, "1700000000.123456"},
  };
  for (const Case& c : cases) {
    const auto written = call({"PUT", "/numbers/n.json", "{\"v\": " + c.written + "}", {operatorHeader()}});
    EXPECT_EQ(written.status, c.status) << c.written << " → " << bodyOf(written);
    if (c.status != 200) {
      EXPECT_NE(bodyOf(written).find("out of the range"), std::string::npos) << bodyOf(written);
      continue;
    }
    const auto read = call({"GET", "/numbers/n/v.json", "", {operatorHeader()}});
    EXPECT_EQ(read.status, 200) << c.written;
    EXPECT_EQ(bodyOf(read), c.readBack) << c.written;
  }
  // A device's request and the operator's import are held to the same range.
  std::string request = requestBody("BIG", "DEV-1", "big");
  request.replace(request.rfind("\"timestamp\": ") + 13, std::string::npos, "1e20}");
  EXPECT_EQ(call({"PATCH", "/channelRequest/BIG.json?auth=" + device_, request}).status, 400);
  const auto imported = call({"POST",
                              "/v1/import",
                              R"({"categories": {"c": {"title": "t", "subtitle": "s", "icon": "i", "timestamp": 1e20,
                                  "order": 1}}, "channels": {}, "stickers": {}})",
                              {operatorHeader()}});
  EXPECT_EQ(imported.status, 400) << bodyOf(imported);
}

TEST_F(HostileWriteTest, AnEntryThatCannotBeReadIsLeftOutAndNamedToTheOperator) {
  ASSERT_EQ(sendRequest(device_, "GOOD", "good").status, 200);
  // What a service without the number check let in: jsonb keeps it, this program cannot read it.
  auto connection = database_.connect();
  ASSERT_TRUE(connection
                  ->exec("INSERT INTO tree_entries (top, entry, value) VALUES ('channelRequest', 'bad one', "
                         "'{\"device\": \"DEV-1\", \"timestamp\": 100000000000000000000}')")
                  .ok());
  const auto own = call({"GET", "/channelRequest.json?orderBy=%22device%22&equalTo=%22DEV-1%22&auth=" + device_});
  EXPECT_EQ(own.status, 200);
  EXPECT_NE(bodyOf(own).find("\"GOOD\""), std::string::npos) << bodyOf(own);
  EXPECT_EQ(header(own, "Wrenfold-Damaged-Entries"), "") << "only the operator is told";
  for (const char* target : {"/channelRequest.json", "/.json", "/channelRequest/bad one.json"}) {
    const auto listed = call({"GET", target, "", {operatorHeader()}});
    EXPECT_EQ(listed.status, 200) << target;
    EXPECT_EQ(header(listed, "Wrenfold-Damaged-Entries"), "channelRequest%2Fbad%20one") << target;
    EXPECT_EQ(header(listed, "Wrenfold-Damaged-Count"), "1") << target;
  }
  EXPECT_NE(bodyOf(call({"GET", "/.json", "", {operatorHeader()}})).find("\"GOOD\""), std::string::npos);
  EXPECT_EQ(call({"POST", "/v1/requests/bad one:approve", "", {operatorHeader()}}).status, 404);
  EXPECT_EQ(call({"DELETE", "/channelRequest/bad one.json", "", {operatorHeader()}}).status, 200);
  const auto after = call({"GET", "/channelRequest.json", "", {operatorHeader()}});
  EXPECT_EQ(header(after, "Wrenfold-Damaged-Count"), "");
  EXPECT_NE(bodyOf(after).find("\"GOOD\""), std::string::npos);
}

TEST_F(HostileWriteTest, TwoDevicesNeverBothCreateOneKey) {
  for (int round = 0; round < 6; ++round) {
    const std::string key = "RACE" + std::to_string(round);
    auto first = std::async(std::launch::async, [&] { return sendRequest(device_, key, "race", "DEV-1").status; });
    auto second = std::async(std::launch::async, [&] { return sendRequest(other_, key, "race", "DEV-2").status; });
    const int a = first.get();
    const int b = second.get();
    EXPECT_TRUE((a == 200 && b == 401) || (a == 401 && b == 200)) << "round " << round << ": " << a << " and " << b;
  }
}

class HourlyQuotaTest : public HostileWriteTest {
 protected:
  HourlyQuotaTest() { perHour_ = 3; }
};

TEST_F(HourlyQuotaTest, AnAccountMakesAtMostItsRequestsAnHour) {
  for (int i = 0; i < 3; ++i) {
    const auto sent = sendRequest(device_, "H" + std::to_string(i), "hourly" + std::to_string(i));
    EXPECT_EQ(sent.status, 200) << bodyOf(sent);
  }
  const auto refused = sendRequest(device_, "H3", "hourly3");
  EXPECT_EQ(refused.status, 429) << bodyOf(refused);
  const int retryAfter = std::atoi(header(refused, "Retry-After").c_str());
  EXPECT_GE(retryAfter, 3590);
  EXPECT_LE(retryAfter, 3600);
  EXPECT_EQ(call({"GET", "/channelRequest/H3.json", "", {operatorHeader()}}).status, 200);
  EXPECT_EQ(bodyOf(call({"GET", "/channelRequest/H3.json", "", {operatorHeader()}})), "null") << "nothing written";
  // Another account is not held back; the writers are recorded beside the tree.
  EXPECT_EQ(sendRequest(other_, "H4", "hourly4", "DEV-2").status, 200);
  auto connection = database_.connect();
  auto writers =
      connection->exec("SELECT count(DISTINCT local_id), count(*) FROM entry_writers WHERE top = 'channelRequest'");
  ASSERT_TRUE(writers.ok());
  EXPECT_EQ(writers.integer(0, 0).value_or(0), 2);
  EXPECT_EQ(writers.integer(0, 1).value_or(0), 4);
}

class PendingQuotaTest : public HostileWriteTest {
 protected:
  PendingQuotaTest() { pending_ = 2; }
};

TEST_F(PendingQuotaTest, AnAccountHasAtMostItsRequestsPendingAtOnce) {
  ASSERT_EQ(sendRequest(device_, "P0", "pending0").status, 200);
  ASSERT_EQ(sendRequest(device_, "P1", "pending1").status, 200);
  const auto refused = sendRequest(device_, "P2", "pending2");
  EXPECT_EQ(refused.status, 429) << bodyOf(refused);
  EXPECT_EQ(header(refused, "Retry-After"), "3600");
  EXPECT_NE(bodyOf(refused).find("wait for the operator"), std::string::npos) << bodyOf(refused);
  // Once the operator decides one, there is room again.
  ASSERT_EQ(call({"POST", "/v1/requests/P0:reject", "", {operatorHeader()}}).status, 200);
  EXPECT_EQ(sendRequest(device_, "P2", "pending2").status, 200);
}

}  // namespace
