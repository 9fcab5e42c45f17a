/*
 * Drives NetworkHandler over MemoryServices: reading channels, categories and one device's
 * requests, submitting a request, and loading the admin configuration, plus Utility's device
 * identity. Handler calls answer through callbacks. Each helper starts a call, runs the main queue
 * with drainMain, then reads what the callback stored, failing the test if it never ran. Trees are
 * built from channelJson and requestJson strings. The fault-injecting database lets submission
 * tests fail reads or writes and count those made. AdminConfigDownloadTest points the app paths at
 * a temporary folder holding a packaged and a downloaded admin.json.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/Models/ChannelRequest.h"
#include "app/Network/NetworkHandler.h"
#include "app/Network/Utility.h"
#include "platform/runtime/Paths.h"
#include "tests/app/network/Fixtures.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TempDir.h"

namespace {

using namespace wrenfold;
using platform::json::Value;
using testsupport::parseJson;
using Outcome = NetworkHandler::SubmitOutcome;

// username and extra go into the text unescaped; extra lands right after the order value, so it
// has to begin with a comma.
std::string channelJson(const std::string& username, int64_t order, const std::string& extra = "") {
  return R"({"username":")" + username + R"(","categoryId":"tech","origin":"admin","shareLink":"https://t.me/)" +
         username + R"(","terms":["T"],"timestamp":1,"order":)" + std::to_string(order) + extra + "}";
}

std::string requestJson(const std::string& username, const std::string& device, const std::string& status,
                        double timestamp) {
  // std::to_string on a double writes six decimals, e.g. 5 becomes 5.000000, still valid JSON; the
  // nested channel always has order 0.
  return R"({"device":")" + device + R"(","status":")" + status + R"(","timestamp":)" + std::to_string(timestamp) +
         R"(,"channel":)" + channelJson(username, 0) + "}";
}

class NetworkHandlerTest : public testsupport::MainQueueTest {
 protected:
  // An empty list comes back when the callback never ran, after the expectation has already failed
  // the test.
  std::vector<Channel> fetchChannels(NetworkHandler& network) {
    std::optional<std::vector<Channel>> result;
    network.fetchChannels([&](std::vector<Channel> channels) { result = std::move(channels); });
    testsupport::drainMain();
    EXPECT_TRUE(result);
    return result.value_or(std::vector<Channel>{});
  }
  std::vector<std::string> usernames(const std::vector<Channel>& channels) {
    std::vector<std::string> out;
    for (const auto& c : channels) out.push_back(c.username);
    return out;
  }
  Outcome submit(NetworkHandler& network, const ChannelRequest& request) {
    std::optional<Outcome> outcome;
    network.submitRequest(request, *jsonObject(request), [&](Outcome o) { outcome = o; });
    testsupport::drainMain();
    EXPECT_TRUE(outcome);
    return outcome.value_or(Outcome::failure);
  }
  static ChannelRequest newRequest(const std::string& username, const std::string& device) {
    // Every request uses the id NEW-ID, the key a successful submission writes under, and starts
    // as pending.
    return ChannelRequest{Channel{"NEW-ID", "tech", {"X"}, username, "https://t.me/" + username, "user", 1700000000.5, 0},
                          device, ChannelRequest::Status::pending, 1700000000.5};
  }
};

TEST_F(NetworkHandlerTest, ChannelsAreConvertedSortedAndMalformedEntriesDropped) {
  // Orders 30, -5 and 7 sort ascending to first, second, third; c lacks origin and is dropped
  // without emptying the list.
  testsupport::MemoryServices services(R"({"channels":{
      "a": )" + channelJson("third", 30) + R"(,
      "b": )" + channelJson("first", -5) + R"(,
      "c": {"username":"noorigin","categoryId":"tech","shareLink":"s","terms":["x"],"timestamp":1,"order":1},
      "d": )" + channelJson("second", 7) + R"(}})");
  NetworkHandler network(services.set);
  EXPECT_EQ(usernames(fetchChannels(network)), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(NetworkHandlerTest, OneMemberThatIsNotAnObjectEmptiesTheList) {
  // In the first tree a string member empties the list although the other member is an object; the
  // other three trees have no channels object at all.
  for (const char* tree : {R"({"channels":{"a":)" "{\"username\":\"x\"}" R"(,"b":"text"}})", R"({})",
                           R"({"channels":"text"})", R"({"channels":[1,2]})"}) {
    testsupport::MemoryServices services(tree);
    NetworkHandler network(services.set);
    EXPECT_TRUE(fetchChannels(network).empty()) << tree;
  }
}

TEST_F(NetworkHandlerTest, CategoriesFromRootNeedAnObjectWithACategoryCollection) {
  // bad lacks icon and is dropped; a and b sort by order 1 then 2, not by key.
  const auto good = parseJson(R"({"categories":{
      "b":{"title":"B","icon":"i","subtitle":"s","timestamp":1,"order":2},
      "a":{"title":"A","icon":"i","subtitle":"s","timestamp":1,"order":1},
      "bad":{"title":"C","subtitle":"s","timestamp":1,"order":0}}})");
  const auto categories = NetworkHandler::categoriesFromRoot(good);
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].id, "a");
  EXPECT_EQ(categories[1].id, "b");
  // No root, a string root, a category that is a number, or a root without categories each give an
  // empty list.
  for (const auto& bad : {std::optional<Value>(), std::optional<Value>(Value::string("x")),
                          std::optional<Value>(parseJson(R"({"categories":{"a":1}})")),
                          std::optional<Value>(parseJson(R"({"other":{}})"))}) {
    EXPECT_TRUE(NetworkHandler::categoriesFromRoot(bad).empty());
  }
}

TEST_F(NetworkHandlerTest, SubmissionChecksListedThenThisDevicesRequestsThenWrites) {
  struct Case {
    const char* name;
    std::string username;
    Outcome expected;
  };
  // One listed channel, two requests from ME (pending and rejected) and one pending request from
  // OTHER.
  const std::string tree = R"({"channels":{"c1":)" + channelJson("listed", 1) + R"(},
      "channelRequest":{
        "r1":)" + requestJson("mine", "ME", "pending", 5) + R"(,
        "r2":)" + requestJson("rejectedmine", "ME", "rejected", 6) + R"(,
        "r3":)" + requestJson("theirs", "OTHER", "pending", 7) + R"(}})";
  // The listed check is case-sensitive, so Listed passes; this device's requests are duplicates
  // whatever their status, other devices' are not.
  const Case cases[] = {
      {"listed already", "listed", Outcome::duplicate},
      {"listed with other case", "Listed", Outcome::success},
      {"requested from this device", "mine", Outcome::duplicate},
      {"rejected earlier from this device", "rejectedmine", Outcome::duplicate},
      {"requested from another device only", "theirs", Outcome::success},
      {"new", "fresh", Outcome::success},
  };
  for (const auto& c : cases) {
    testsupport::MemoryServices services(tree);
    NetworkHandler network(services.set);
    EXPECT_EQ(submit(network, newRequest(c.username, "ME")), c.expected) << c.name;
    const Value after = testsupport::wholeTree(*services.store);
    const Value* written = after.find("channelRequest")->find("NEW-ID");
    EXPECT_EQ(written != nullptr, c.expected == Outcome::success) << c.name;
    // Only a success writes, exactly once; a duplicate is found before any write.
    EXPECT_EQ(services.faulty->writesAttempted(), c.expected == Outcome::success ? 1u : 0u) << c.name;
  }
}

TEST_F(NetworkHandlerTest, ASuccessfulSubmissionWritesExactlyTheRequestsObjectUnderItsChannelId) {
  testsupport::MemoryServices services("{}");
  NetworkHandler network(services.set);
  const auto request = newRequest("fresh", "ME");
  ASSERT_EQ(submit(network, request), Outcome::success);
  const Value stored = *testsupport::wholeTree(*services.store).find("channelRequest")->find("NEW-ID");
  // The stored object equals jsonObject(request) as a whole, so no field is added or dropped on
  // the way.
  EXPECT_EQ(stored, *jsonObject(request));
  EXPECT_EQ(stored.find("status")->asString() ? *stored.find("status")->asString() : "", "pending");

  std::optional<std::vector<ChannelRequest>> listed;
  // Reading the requests back decodes the written one equal to the request sent.
  network.fetchRequests("ME", [&](std::vector<ChannelRequest> r, auto error) {
    EXPECT_FALSE(error);
    listed = std::move(r);
  });
  testsupport::drainMain();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front(), request);
}

TEST_F(NetworkHandlerTest, AWriteErrorIsAFailure) {
  testsupport::MemoryServices services("{}");
  // Reads still succeed, so the duplicate checks pass and only the final write fails.
  services.faulty->setWriteError(platform::services::ServiceError{"denied"});
  NetworkHandler network(services.set);
  EXPECT_EQ(submit(network, newRequest("fresh", "ME")), Outcome::failure);
}

TEST_F(NetworkHandlerTest, ADuplicateCheckThatCouldNotBeMadeIsAFailureAndWritesNothing) {
  // The listed channel "listed" must not be requested again because a read failed.
  const std::string tree = R"({"channels":{"c1":)" + channelJson("listed", 1) + R"(}})";
  struct Case {
    std::vector<std::string> failingRead;
    std::string username;
    size_t readsMade;
  };
  // A failed channels read ends the submission after one read even for a fresh username; the
  // channelRequest read comes second, hence two reads; no case writes.
  for (const Case& c :
       {Case{{"channels"}, "listed", 1}, Case{{"channels"}, "fresh", 1}, Case{{"channelRequest"}, "fresh", 2}}) {
    SCOPED_TRACE(c.failingRead.front() + " " + c.username);
    testsupport::MemoryServices services(tree);
    services.faulty->failReadsAt(c.failingRead);
    NetworkHandler network(services.set);
    EXPECT_EQ(submit(network, newRequest(c.username, "ME")), Outcome::failure);
    EXPECT_EQ(services.faulty->readsAttempted(), c.readsMade);
    EXPECT_EQ(services.faulty->writesAttempted(), 0u);
    EXPECT_FALSE(testsupport::wholeTree(*services.store).find("channelRequest"));
  }
  // Elsewhere a failed read stays an empty one.
  testsupport::MemoryServices services(tree);
  // The same failing read in fetchRequests gives no error and an empty list, unlike submission,
  // which fails.
  services.faulty->failReadsAt(std::vector<std::string>{"channelRequest"});
  NetworkHandler network(services.set);
  std::optional<size_t> requests;
  network.fetchRequests("ME", [&](std::vector<ChannelRequest> r, auto error) {
    EXPECT_FALSE(error);
    requests = r.size();
  });
  testsupport::drainMain();
  EXPECT_EQ(requests, 0u);
}

TEST_F(NetworkHandlerTest, RequestsOfOneDeviceNewestFirst) {
  // For ME, approved at 9 and pending at 5 come newest first; r4's status Approved does not
  // decode, so it is left out; r3 belongs to OTHER.
  testsupport::MemoryServices services(R"({"channelRequest":{
      "r1":)" + requestJson("a", "ME", "pending", 5) + R"(,
      "r2":)" + requestJson("b", "ME", "approved", 9) + R"(,
      "r3":)" + requestJson("c", "OTHER", "pending", 7) + R"(,
      "r4":)" + requestJson("d", "ME", "Approved", 8) + R"(}})");
  NetworkHandler network(services.set);
  std::vector<std::string> seen;
  network.fetchRequests("ME", [&](std::vector<ChannelRequest> requests, auto) {
    for (const auto& r : requests) seen.push_back(r.channel.username);
  });
  testsupport::drainMain();
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
  bool empty = false;
  // A device with no requests gets an empty list.
  network.fetchRequests("NOBODY", [&](std::vector<ChannelRequest> requests, auto) { empty = requests.empty(); });
  testsupport::drainMain();
  EXPECT_TRUE(empty);
}

class AdminConfigDownloadTest : public NetworkHandlerTest {
 protected:
  void SetUp() override {
    NetworkHandlerTest::SetUp();
    // The previous app paths are kept so TearDown restores them for later tests.
    previous_ = platform::appPaths();
    std::filesystem::create_directories(dir_ / "resources");
    std::filesystem::create_directories(dir_ / "storage/config");
    // Packaged files are read from dir_/resources; fetch roots file storage at dir_/storage, so
    // the downloaded copy is storage/config/admin.json.
    platform::setAppPaths({dir_ / "resources", dir_ / "data"});
  }
  void TearDown() override {
    platform::setAppPaths(previous_);
    NetworkHandlerTest::TearDown();
  }
  // The temporary ofstream writes and closes the file within this statement, replacing any earlier
  // content.
  void write(const std::string& name, const std::string& content) { std::ofstream(dir_ / name) << content; }
  std::optional<AdminConfig> fetch() {
    testsupport::MemoryServices services("{}", (dir_ / "storage").string());
    NetworkHandler network(services.set);
    std::optional<std::optional<AdminConfig>> result;
    network.fetchAdminConfig([&](std::optional<AdminConfig> config) { result = config; });
    testsupport::drainMain();
    EXPECT_TRUE(result);
    // The outer optional records whether the callback ran; if it never did, the test fails and no
    // config is returned.
    return result.value_or(std::nullopt);
  }
  testsupport::TempDir dir_;
  platform::AppPaths previous_;
};

TEST_F(AdminConfigDownloadTest, TheRemoteFileWinsWhenItDecodes) {
  write("resources/admin.json", R"({"interstitialAdStatus":false})");
  write("storage/config/admin.json", R"({"interstitialAdStatus":true})");
  // The remote true wins over the packaged false.
  EXPECT_EQ(fetch(), AdminConfig{true});
}

TEST_F(AdminConfigDownloadTest, ThePackagedFileStandsInForAnUnusableRemoteOne) {
  write("resources/admin.json", R"({"interstitialAdStatus":false})");
  EXPECT_EQ(fetch(), AdminConfig{false}) << "missing";
  write("storage/config/admin.json", R"({"interstitialAdStatus":"true"})");
  EXPECT_EQ(fetch(), AdminConfig{false}) << "wrong kind";
  // The padding alone is 1048576 bytes, so the file exceeds 1 MiB and is refused though it
  // decodes; like the missing and the wrong-kind remote, it falls back to packaged false.
  write("storage/config/admin.json", "{\"interstitialAdStatus\":true, \"pad\":\"" + std::string(1048576, 'x') + "\"}");
  EXPECT_EQ(fetch(), AdminConfig{false}) << "over 1 MiB";
}

TEST_F(AdminConfigDownloadTest, NoneWhenNeitherDecodes) {
  // The packaged file is an array, not an object, and the remote one is cut off, so neither
  // decodes.
  write("resources/admin.json", "[]");
  write("storage/config/admin.json", "{");
  EXPECT_EQ(fetch(), std::nullopt);
}

TEST(UtilityTest, DeviceIdentityIsMadeOnceAndKeptAcrossLaunches) {
  platform::services::MemoryKeyStore keyStore;
  Utility first(keyStore);
  first.setupDeviceId();
  // 36 characters, the length of a UUID in its usual text form.
  EXPECT_EQ(first.deviceId.size(), 36u);
  // The identity is stored under key.device.id, so a second Utility on the same key store reads it
  // back instead of making a new one.
  EXPECT_EQ(first.deviceId, keyStore.read("key.device.id"));
  Utility second(keyStore);
  second.setupDeviceId();
  EXPECT_EQ(second.deviceId, first.deviceId);
}

TEST(UtilityTest, AnExistingIdentityIsUsedUnchangedWhateverItsForm) {
  platform::services::MemoryKeyStore keyStore;
  keyStore.write("key.device.id", "not-a-uuid ✓");
  Utility utility(keyStore);
  utility.setupDeviceId();
  EXPECT_EQ(utility.deviceId, "not-a-uuid ✓");
  // One write from the test itself and one from setupDeviceId.
  EXPECT_EQ(keyStore.writeCount(), 2) << "the identity is written back also when it was read";
}

}  // namespace
