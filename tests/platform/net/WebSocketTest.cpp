/*
 * Tests the server's WebSocket upgrade path through a real client on the server's port.
 * SocketService looks at each request head. For /ws it upgrades to a fresh EchoHandler with a
 * 10-byte message limit; any other path gets a 404. EchoHandler echoes text back in capitals,
 * turns each refusal into a text message, and counts closes. The tests check echoes, the 415 and
 * 413 refusals, close code 1009, a 400 for a plain GET, and that stop ends every socket and calls
 * closed once per handler.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/HttpServer.h"
#include "tests/support/LoopbackSocket.h"
#include "tests/support/SocketClient.h"

namespace {

namespace net = platform::net;
using namespace std::chrono_literals;

// Echoes each message back in capitals and says how it ended.
class EchoHandler : public net::WebSocketHandler {
 public:
  // The socket is stored under the mutex because the test reads it after stop. received assumes
  // opened has already stored it.
  void opened(std::shared_ptr<net::WebSocket> socket) override {
    std::lock_guard lock(mutex);
    this->socket = std::move(socket);
  }
  void received(std::string text) override {
    // Each char goes through unsigned char first, since std::toupper takes only unsigned char
    // values or EOF.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::lock_guard lock(mutex);
    socket->send(std::move(text));
  }
  // The returned text reaches the client as an ordinary message. For example, status 413 with its
  // reason gives "refused 413: a message is at most 10 bytes".
  std::string refusal(int status, std::string_view reason) override {
    return "refused " + std::to_string(status) + ": " + std::string(reason);
  }
  // Counted so the stop test can require exactly one call per handler.
  void closed() override {
    std::lock_guard lock(mutex);
    ++closes;
  }

  std::mutex mutex;
  std::shared_ptr<net::WebSocket> socket;
  int closes = 0;
};

// Upgrades GET /ws (10-byte messages at most); refuses everything else 404.
class SocketService : public net::HttpService {
 public:
  // Each /ws head gets its own handler, kept in handlers for the stop test. The 404 body "no" is
  // what the client later sees as refusalBody.
  net::HeadVerdict inspect(const net::HttpRequestHead& head) override {
    if (head.path != "/ws") return net::HeadVerdict::refuse(net::HttpResponse::withBody(404, "no", "text/plain"));
    auto handler = std::make_shared<EchoHandler>();
    {
      std::lock_guard lock(mutex);
      handlers.push_back(handler);
    }
    net::WebSocketOptions options;
    // The limit is inclusive: a 10-byte message is echoed and an 11-byte one is refused.
    options.maxMessageBytes = 10;
    options.fields.set("X-Test", "yes");
    return net::HeadVerdict::upgrade(handler, options);
  }
  // Every head is either upgraded or refused in inspect, so any 500 here shows a request went the
  // wrong way.
  void handle(net::HttpRequest, net::Responder responder) override {
    responder.send(net::HttpResponse::withBody(500, "unexpected", "text/plain"));
  }
  net::HttpResponse refusal(int status, std::string_view reason) override {
    return net::HttpResponse::withBody(status, "refused: " + std::string(reason), "text/plain");
  }

  std::mutex mutex;
  std::vector<std::shared_ptr<EchoHandler>> handlers;
};

class WebSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The start result is asserted, so a server that fails to start ends the test with its error
    // text before any client connects.
    server_ = std::make_unique<net::HttpServer>(service_, net::HttpServer::Options{});
    const auto started = server_->start();
    ASSERT_TRUE(started.ok()) << started.error();
  }
  void TearDown() override { server_->stop(); }

  SocketService service_;
  std::unique_ptr<net::HttpServer> server_;
};

TEST_F(WebSocketTest, EchoesTextRefusesBinaryAndTooLongMessages) {
  testsupport::SocketClient client;
  ASSERT_EQ(client.open(server_->port(), "/ws"), 101);
  ASSERT_TRUE(client.send("hello"));
  EXPECT_EQ(client.nextText(), "HELLO");
  // The flag sends a binary message. The refusal leaves the socket open, as the next echo shows.
  ASSERT_TRUE(client.send("\x01", true));
  EXPECT_EQ(client.nextText(), "refused 415: only text messages are taken");
  ASSERT_TRUE(client.send("again"));
  EXPECT_EQ(client.nextText(), "AGAIN");
  // The result of this send is left unchecked, unlike the others.
  client.send(std::string(100 * 1024, 'x'));
  EXPECT_EQ(client.nextText(), "refused 413: a message is at most 10 bytes") << client.lastError.message();
  // After the 413 refusal nothing more arrives.
  EXPECT_FALSE(client.nextText());

  testsupport::SocketClient other;
  EXPECT_EQ(other.open(server_->port(), "/elsewhere"), 404);
  EXPECT_EQ(other.refusalBody, "no");
}

TEST_F(WebSocketTest, AMessageOverTheLimitEndsTheSocketAsTooBigWhateverItsSize) {
  struct Case {
    size_t bytes;
    bool taken;
  };
  // The short ones arrive in one read; 100 KiB takes several.
  const Case cases[] = {{10, true}, {11, false}, {23, false}, {100 * 1024, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    testsupport::SocketClient client;
    ASSERT_EQ(client.open(server_->port(), "/ws"), 101);
    // A run of 'x' is echoed as the same number of 'X'.
    client.send(std::string(c.bytes, 'x'));
    if (c.taken) {
      EXPECT_EQ(client.nextText(), std::string(c.bytes, 'X'));
      continue;
    }
    EXPECT_EQ(client.nextText(), "refused 413: a message is at most 10 bytes") << client.lastError.message();
    EXPECT_FALSE(client.nextText());
    // Every over-limit size, from 11 bytes to 100 KiB, ends with close code 1009.
    EXPECT_EQ(client.closeCode(), 1009) << client.lastError.message();
  }
}

TEST_F(WebSocketTest, AHeadThatAsksForNoUpgradeIsRefused) {
  testsupport::LoopbackSocket socket(server_->port());
  // inspect would upgrade /ws, so the 400 comes from the head itself asking for no upgrade.
  socket.send(testsupport::rawRequest("GET", "/ws", server_->port()));
  auto answer = socket.readResponse();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
}

TEST_F(WebSocketTest, StopEndsOpenSocketsAndTellsEachHandlerOnce) {
  std::vector<std::unique_ptr<testsupport::SocketClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<testsupport::SocketClient>());
    ASSERT_EQ(clients.back()->open(server_->port(), "/ws"), 101);
    // The handler is told of its socket just after the answer goes out: one echo shows it was.
    ASSERT_TRUE(clients.back()->send("hi"));
    ASSERT_EQ(clients.back()->nextText(), "HI");
  }
  const auto start = std::chrono::steady_clock::now();
  server_->stop();
  // stop must finish well within 5 seconds even with three sockets open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  for (auto& client : clients) EXPECT_FALSE(client->nextText());
  // handlers is filled on server threads, so it is read under the service's mutex.
  std::lock_guard lock(service_.mutex);
  ASSERT_EQ(service_.handlers.size(), 3u);
  for (auto& handler : service_.handlers) {
    std::lock_guard handlerLock(handler->mutex);
    EXPECT_EQ(handler->closes, 1);
    // Once its socket is closed, send reports failure.
    EXPECT_FALSE(handler->socket->send("late"));
  }
}

}  // namespace
