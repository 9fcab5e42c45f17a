// A flood of connections from one address: held open, or opened and closed as fast as it can.
// Opens hundreds of sockets: its own test binary, run alone (RUN_SERIAL).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/HttpServer.h"
#include "tests/platform/net/FakeHttpService.h"
#include "tests/support/LoopbackSocket.h"

namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using testsupport::LoopbackSocket;

TEST(ConnectionFloodTest, AFloodFromOneAddressLeavesTheOthersServed) {
  constexpr size_t kBudget = 10;
  constexpr size_t kFlood = 300;
  nettest::FakeHttpService service;
  net::HttpServer::Options options;
  options.maxConnectionsPerAddress = kBudget;
  options.maxWaitingForHead = 2 * kFlood;
  options.headDeadline = 30s;
  net::HttpServer server(service, options);
  ASSERT_TRUE(server.start().ok());
  const uint16_t port = server.port();
  const auto askFrom = [port](const char* from) {
    LoopbackSocket socket(port, from);
    socket.send(testsupport::rawRequest("GET", "/page", port));
    return socket.readResponse(5s).value_or(testsupport::RawResponse{}).status;
  };

  std::vector<LoopbackSocket> flood;
  for (size_t i = 0; i < kFlood; ++i) {
    flood.emplace_back(port, "127.0.0.2");
    ASSERT_TRUE(flood.back().connected()) << i;
  }
  // The server takes them in order: the first ones hold the address's places, every later
  // one is closed without a byte read or written.
  size_t closed = 0;
  for (size_t i = kBudget; i < kFlood; ++i) closed += flood[i].closedWithin(5s) ? 1 : 0;
  EXPECT_EQ(closed, kFlood - kBudget);
  for (size_t i = 0; i < kBudget; ++i) EXPECT_FALSE(flood[i].closedWithin(0ms)) << i;
  EXPECT_EQ(askFrom("127.0.0.3"), 200);
  EXPECT_EQ(askFrom("127.0.0.2"), 0);

  // The ones still open are served, then give their places back as they close.
  flood[0].send(testsupport::rawRequest("GET", "/page", port));
  EXPECT_EQ(flood[0].readResponse(5s).value_or(testsupport::RawResponse{}).status, 200);
  flood.clear();
  int status = 0;
  for (int i = 0; i < 100 && status != 200; ++i) {
    std::this_thread::sleep_for(20ms);
    status = askFrom("127.0.0.2");
  }
  EXPECT_EQ(status, 200);
  server.stop();
}

TEST(ConnectionFloodTest, NewConnectionsPastTheRateOfOneAddressAreShedWhileOthersAreServed) {
  constexpr size_t kRate = 5;  // a burst of 10, then 5 a second
  nettest::FakeHttpService service;
  net::HttpServer::Options options;
  options.newConnectionsPerAddressPerSecond = kRate;
  net::HttpServer server(service, options);
  ASSERT_TRUE(server.start().ok());
  const uint16_t port = server.port();
  // One request on a new connection: its status, or 0 when the connection was closed unanswered.
  const auto askFrom = [port](const char* from) {
    LoopbackSocket socket(port, from);
    socket.send(testsupport::rawRequest("GET", "/page", port));
    return socket.readResponse(5s).value_or(testsupport::RawResponse{}).status;
  };

  // 127.0.0.2 opens connections back to back, each with a request, while 127.0.0.3 asks now
  // and then.
  std::atomic<bool> stop{false};
  size_t served = 0, shed = 0, other = 0;
  const auto began = std::chrono::steady_clock::now();
  std::thread flood([&] {
    while (!stop) {
      const int status = askFrom("127.0.0.2");
      (status == 200 ? served : status == 0 ? shed : other) += 1;
    }
  });
  std::vector<int> honest;
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(100ms);
    honest.push_back(askFrom("127.0.0.3"));
  }
  stop = true;
  flood.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_EQ(honest, std::vector<int>(10, 200));
  // The burst, then the rate: everything else was closed unanswered.
  EXPECT_GE(served, 2 * kRate);
  EXPECT_LE(served, 2 * kRate + static_cast<size_t>(std::ceil(seconds * kRate))) << shed << " shed in " << seconds << " s";
  EXPECT_GT(shed, served);
  EXPECT_EQ(other, 0u);

  // The shed connections took nothing: 127.0.0.2 is served again as its bucket refills.
  int status = 0;
  for (int i = 0; i < 50 && status != 200; ++i) {
    std::this_thread::sleep_for(50ms);
    status = askFrom("127.0.0.2");
  }
  EXPECT_EQ(status, 200);
  server.stop();
}

}  // namespace
