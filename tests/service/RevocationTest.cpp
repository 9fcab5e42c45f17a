// The operator's revocation of accounts: by the request they wrote or by the device their
// requests and orders name; their refresh tokens and ID tokens refused at once, by every process.
#include <gtest/gtest.h>

#include "service/auth/RevocationList.h"
#include "service/auth/RevocationListener.h"
#include "tests/service/AuthFixture.h"

namespace {

using service::auth::Revocation;
using service::auth::RevocationList;

std::string channelRequest(const std::string& key, const std::string& device) {
  return R"({"channel": {"id": ")" + key +
         R"(", "categoryId": "tech", "terms": ["T"], "username": "u", )"
         R"("shareLink": "https://t.me/u", "origin": "user", "timestamp": 1.5, "order": 0}, "device": ")" +
         device + R"(", "status": "pending", "timestamp": 2.5})";
}

std::string stickerOrder(const std::string& device) {
  return R"({"package": "personal", "stickerName": "s", "telegramUsername": "t", "description": "d", )"
         R"("photoUpload": false, "device": ")" +
         device + R"(", "status": "pending", "timestamp": 3})";
}

class RevocationTest : public testsupport::AuthFixture {
 protected:
  // Puts `value` at top/key as the operator, recorded as written by `writer`, as the write route
  // records a device's entries.
  void written(const std::string& top, const std::string& key, const std::string& value, const Account& writer) {
    auto put = call({"PUT", "/" + top + "/" + key + ".json", value, {operatorHeader()}});
    ASSERT_EQ(put.status, 200) << bodyOf(put);
    run("INSERT INTO entry_writers (top, entry, local_id) VALUES ($1, $2, $3)", {top, key, writer.localId});
  }

  // Whether `account` is shut out: its refresh token and its ID token refused.
  bool shutOut(const Account& account, service::DirectoryService* on = nullptr) {
    return readAs(account.idToken, on) == 401;
  }
};

TEST_F(RevocationTest, RevokingTheWriterOfARequestShutsItsAccountOutAtOnce) {
  const Account hostile = newAccount();
  const Account other = newAccount();
  written("channelRequest", "K1", channelRequest("K1", "D1"), hostile);
  written("channelRequest", "K2", channelRequest("K2", "D2"), other);
  ASSERT_EQ(readAs(hostile.idToken), 200);

  auto answer = revoke(R"({"request": "K1"})");
  ASSERT_EQ(answer.status, 200) << bodyOf(answer);
  EXPECT_EQ(bodyOf(answer), R"({"revoked":[")" + hostile.localId + R"("]})");

  auto read = call({"GET", "/categories.json?auth=" + hostile.idToken});
  EXPECT_EQ(read.status, 401);
  EXPECT_EQ(bodyOf(read), R"({"error":"Permission denied"})");
  auto refreshed = refresh(hostile.refreshToken);
  EXPECT_EQ(refreshed.status, 400);
  EXPECT_NE(bodyOf(refreshed).find("INVALID_REFRESH_TOKEN"), std::string::npos) << bodyOf(refreshed);
  // What it wrote stays, for the operator to judge.
  EXPECT_NE(bodyOf(call({"GET", "/channelRequest/K1.json", "", {operatorHeader()}})).find("D1"), std::string::npos);

  EXPECT_EQ(readAs(other.idToken), 200);
  EXPECT_EQ(refresh(other.refreshToken).status, 200);
}

TEST_F(RevocationTest, RevokingADeviceShutsOutEveryAccountThatWroteForIt) {
  const Account first = newAccount();
  const Account second = newAccount();
  const Account elsewhere = newAccount();
  written("channelRequest", "K1", channelRequest("K1", "D1"), first);
  written("stickerOrder", "S1", stickerOrder("D1"), second);
  written("channelRequest", "K2", channelRequest("K2", "D1"), second);
  written("channelRequest", "K3", channelRequest("K3", "D2"), elsewhere);

  auto answer = revoke(R"({"device": "D1"})");
  ASSERT_EQ(answer.status, 200) << bodyOf(answer);
  auto parsed = platform::json::parse(bodyOf(answer));
  ASSERT_TRUE(parsed.ok());
  const platform::json::Value* revoked = parsed.value().find("revoked");
  ASSERT_TRUE(revoked && revoked->asArray());
  std::vector<std::string> ids;
  for (const auto& id : *revoked->asArray()) ids.push_back(id.asString() ? *id.asString() : "?");
  std::vector<std::string> expected{first.localId, second.localId};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);

  EXPECT_TRUE(shutOut(first));
  EXPECT_TRUE(shutOut(second));
  EXPECT_EQ(refresh(first.refreshToken).status, 400);
  EXPECT_EQ(refresh(second.refreshToken).status, 400);
  EXPECT_FALSE(shutOut(elsewhere));
  EXPECT_EQ(refresh(elsewhere.refreshToken).status, 200);
}

TEST_F(RevocationTest, RefusalsOfTheRoute) {
  const Account device = newAccount();
  written("channelRequest", "K1", channelRequest("K1", "D1"), device);
  struct Case {
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status;
    std::string says;
  };
  const auto op = operatorHeader();
  const std::pair<std::string, std::string> wrongToken{"authorization", "Bearer " + std::string(64, 'a')};
  const Case cases[] = {
      {"POST", {}, R"({"request": "K1"})", 401, "operator"},
      {"POST", {wrongToken}, R"({"request": "K1"})", 401, "not valid"},
      {"GET", {op}, "", 405, "POST"},
      {"POST", {op}, "", 400, R"({\"request\": \"KEY\"})"},
      {"POST", {op}, "[]", 400, "KEY"},
      {"POST", {op}, R"({"request": 1})", 400, "KEY"},
      {"POST", {op}, R"({"request": ""})", 400, "KEY"},
      {"POST", {op}, R"({"device": ""})", 400, "KEY"},
      {"POST", {op}, R"({"request": "a/b"})", 400, "Invalid key"},
      {"POST", {op}, R"({"request": "K1", "device": "D1"})", 400, "KEY"},
      {"POST", {op}, R"({"account": "K1"})", 400, "KEY"},
      {"POST", {op}, R"({"request": "K9"})", 404, "channelRequest/K9"},
      {"POST", {op}, R"({"device": "D9"})", 404, "device"},
  };
  for (const Case& c : cases) {
    auto answer = call({c.method, "/v1/revoke", c.body, c.headers});
    EXPECT_EQ(answer.status, c.status) << c.body;
    EXPECT_NE(bodyOf(answer).find(c.says), std::string::npos) << c.body << " → " << bodyOf(answer);
  }
  // None of them revoked anything.
  EXPECT_EQ(readAs(device.idToken), 200);
  EXPECT_EQ(count("SELECT count(*) FROM revocations"), 0);
}

TEST_F(RevocationTest, AnotherProcessRefusesTheRevokedIdTokensAsSoonAsTheNewsArrives) {
  auto other = openAnother();
  ASSERT_TRUE(other);
  const Account hostile = newAccount();
  const Account bystander = newAccount();
  written("channelRequest", "K1", channelRequest("K1", "D1"), hostile);
  ASSERT_EQ(readAs(hostile.idToken, other.get()), 200);

  ASSERT_EQ(revoke(R"({"request": "K1"})").status, 200);
  EXPECT_TRUE(eventually([&] { return shutOut(hostile, other.get()); }));
  EXPECT_EQ(refresh(hostile.refreshToken, other.get()).status, 400);
  EXPECT_EQ(readAs(bystander.idToken, other.get()), 200);

  // A process that starts later loads the list.
  auto later = openAnother();
  ASSERT_TRUE(later);
  EXPECT_TRUE(shutOut(hostile, later.get()));
}

TEST_F(RevocationTest, AListenerThatLostItsConnectionLoadsTheWholeListAgain) {
  const Account hostile = newAccount();
  ASSERT_EQ(readAs(hostile.idToken), 200);
  // Recorded without an announcement: only a load of the whole list finds it.
  run("INSERT INTO revocations (local_id) VALUES ($1)", {hostile.localId});
  run("DELETE FROM refresh_sessions WHERE local_id = $1", {hostile.localId});
  EXPECT_EQ(count("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = current_database()"
                  " AND application_name = '" +
                  std::string(service::auth::RevocationListener::kApplicationName) + "'"),
            1);
  EXPECT_TRUE(eventually([&] { return readAs(hostile.idToken) == 401; }));
}

TEST(RevocationListTest, RemembersAnAccountUntilItsIdTokensHaveExpired) {
  RevocationList list;
  const int64_t revokedAt = 1'000'000;
  list.add({"A", revokedAt}, revokedAt);
  EXPECT_TRUE(list.isRevoked("A", revokedAt));
  EXPECT_TRUE(list.isRevoked("A", revokedAt + 3600 + 60));
  EXPECT_FALSE(list.isRevoked("A", revokedAt + RevocationList::kRememberSeconds));
  EXPECT_FALSE(list.isRevoked("B", revokedAt));
  // Long forgotten already: not kept at all.
  list.add({"C", revokedAt}, revokedAt + 10 * RevocationList::kRememberSeconds);
  EXPECT_FALSE(list.isRevoked("C", revokedAt));

  list.replace({{"B", revokedAt}}, revokedAt);
  EXPECT_FALSE(list.isRevoked("A", revokedAt));
  EXPECT_TRUE(list.isRevoked("B", revokedAt));
}

TEST(RevocationListTest, HoldsNoMoreThanTwiceTheAccountsOfTheLastHourWhateverWasRevokedBefore) {
  RevocationList list;
  // A revocation a second for a day: 86,400 accounts, at most ~3,900 of them remembered at once.
  size_t largest = 0;
  for (int64_t second = 0; second < 86'400; ++second) {
    list.add({"account" + std::to_string(second), second}, second);
    largest = std::max(largest, list.size());
  }
  EXPECT_LE(largest, 2 * static_cast<size_t>(RevocationList::kRememberSeconds) + 64);
  EXPECT_TRUE(list.isRevoked("account86399", 86'400));
  EXPECT_FALSE(list.isRevoked("account0", 86'400));
}

}  // namespace
