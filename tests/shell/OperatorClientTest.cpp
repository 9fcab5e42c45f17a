// The operator's HTTP client: the answers it takes (bounded), their headers, their error
// messages, and the damaged entries a service names in them.
#include "service/client/OperatorClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/client/DamagedEntries.h"
#include "tests/platform/web/LoopbackServer.h"

namespace {

using service::client::damagedEntriesOf;
using service::client::OperatorClient;
using service::client::Reply;

TEST(OperatorClientTest, TakesTheHeadersAndRefusesAnAnswerLargerThanItsBound) {
  testsupport::LoopbackServer server;
  server.server().Get("/small.json", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Wrenfold-Damaged-Count", "2");
    res.set_header("X-Twice", "a");
    res.set_header("X-Twice", "b");
    res.set_content(req.get_header_value("Authorization"), "text/plain");
  });
  server.server().Get("/large.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'x'), "text/plain");
  });
  server.start();
  const OperatorClient client(server.address("/"), "T0", 4096);

  const Reply small = client.call("GET", "/small.json");
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.body, "Bearer T0");
  EXPECT_EQ(small.header("wrenfold-damaged-count"), "2");
  EXPECT_EQ(small.header("X-Twice"), "a, b");
  EXPECT_EQ(small.header("X-Absent"), std::nullopt);

  const Reply large = client.call("GET", "/large.json");
  EXPECT_EQ(large.status, 0);
  EXPECT_EQ(large.body, "");
  EXPECT_NE(large.transportError.find("larger than this client takes (4096 bytes"), std::string::npos)
      << large.transportError;
}

TEST(OperatorClientTest, ErrorMessagesAreTheServicesOwnCutToABound) {
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  };
  const std::string longText = std::string(999, 'a') + "\xc3\xa9\xc3\xa9";  // the bound falls inside an é
  const std::vector<Case> cases = {
      {"tree route", {400, R"({"error": "Invalid path"})", {}, ""}, "Invalid path"},
      {"sign-in route", {429, R"({"error": {"code": 429, "message": "TOO_MANY"}})", {}, ""}, "TOO_MANY"},
      {"not JSON", {502, "Bad gateway", {}, ""}, "Bad gateway"},
      {"no answer", {0, "", {}, "no answer from x"}, "no answer from x"},
      {"long, cut between characters", {500, longText, {}, ""}, std::string(999, 'a') + "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reply.errorMessage(), c.message) << c.name;
}

TEST(OperatorClientTest, DamagedEntriesAreReadFromTheHeaders) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> paths;
    size_t count;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}, 0},
      {"listed and counted",
       {{"Wrenfold-Damaged-Entries", "channelRequest/a%2Fb, stickerOrder/%E2%80%AE ,,"}, {"Wrenfold-Damaged-Count", "5"}},
       {"channelRequest/a/b", "stickerOrder/\xe2\x80\xae"},
       5},
      {"badly encoded kept as sent", {{"Wrenfold-Damaged-Entries", "channelRequest/%zz"}}, {"channelRequest/%zz"}, 1},
      {"count below the list", {{"Wrenfold-Damaged-Entries", "a, b"}, {"Wrenfold-Damaged-Count", "1"}}, {"a", "b"}, 2},
      {"count not a number", {{"Wrenfold-Damaged-Count", "many"}}, {}, 0},
      {"count past 64 bits", {{"Wrenfold-Damaged-Count", "99999999999999999999999"}}, {}, 0},
      {"count only", {{"wrenfold-damaged-count", " 3 "}}, {}, 3},
  };
  for (const Case& c : cases) {
    Reply reply;
    reply.status = 200;
    reply.headers = c.headers;
    const auto damaged = damagedEntriesOf(reply);
    EXPECT_EQ(damaged.paths, c.paths) << c.name;
    EXPECT_EQ(damaged.count, c.count) << c.name;
  }

  Reply flood;
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "channelRequest/k" + std::to_string(i) + ",";
  flood.headers = {{"Wrenfold-Damaged-Entries", many}};
  EXPECT_EQ(damagedEntriesOf(flood).paths.size(), service::client::kMostDamagedPaths) << "a flood of paths is cut";
}

}  // namespace
