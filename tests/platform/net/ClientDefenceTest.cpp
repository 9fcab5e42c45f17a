// The server's defences against one client: a body that trickles, the connections of one
// address, and who the client is behind a trusted proxy.
#include <gtest/gtest.h>

#include <chrono>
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
using testsupport::rawRequest;

// Takes a WebSocket and does nothing with it.
class SilentHandler : public net::WebSocketHandler {
 public:
  void opened(std::shared_ptr<net::WebSocket>) override {}
  void received(std::string) override {}
  std::string refusal(int, std::string_view) override { return {}; }
  void closed() override {}
};

class ClientDefenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each request is answered with who sent it: "<peer> <client>".
    service_.onHandle = [](net::HttpRequest request, net::Responder responder) {
      responder.send(
          net::HttpResponse::withBody(200, request.head.peerAddress + " " + request.head.clientAddress, "text/plain"));
    };
  }
  void TearDown() override {
    if (server_) server_->stop();
  }

  void start(net::HttpServer::Options options) {
    server_ = std::make_unique<net::HttpServer>(service_, options);
    const auto started = server_->start();
    ASSERT_TRUE(started.ok()) << started.error();
    port_ = server_->port();
  }

  std::string get(const std::string& extraHeaders = {}) { return rawRequest("GET", "/who", port_, extraHeaders); }

  // Who the server says sent `bytes` (a request, perhaps after a PROXY header) from `from`;
  // "closed" when the connection was closed unanswered, "<status>" for another answer.
  std::string who(const std::string& bytes, const char* from = "127.0.0.1") {
    LoopbackSocket socket(port_, from);
    socket.send(bytes);
    const auto answer = socket.readResponse(5s);
    if (!answer) return socket.closedWithin(5s) ? "closed" : "no answer";
    if (answer->status != 200) return std::to_string(answer->status);
    return answer->body;
  }

  nettest::FakeHttpService service_;
  std::unique_ptr<net::HttpServer> server_;
  uint16_t port_ = 0;
};

TEST_F(ClientDefenceTest, AnswersABodyThatTricklesPastItsDeadline408WhileOthersAreServed) {
  struct Case {
    std::chrono::milliseconds bodyDeadline, bodyStallLimit, pause;
    std::string reason;
  };
  const std::vector<Case> cases = {
      // A byte every 20 ms never pauses long, but the whole body takes too long.
      {300ms, 30s, 20ms, "refused: the request's body did not arrive within 300 ms"},
      // One pause longer than allowed, well within the whole body's deadline.
      {30s, 200ms, 1000ms, "refused: the request's body paused longer than 200 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    net::HttpServer::Options options;
    options.bodyDeadline = c.bodyDeadline;
    options.bodyStallLimit = c.bodyStallLimit;
    start(options);
    LoopbackSocket slow(port_);
    ASSERT_TRUE(slow.send(rawRequest("POST", "/upload", port_, "Content-Length: 1000\r\n")));
    const auto begun = std::chrono::steady_clock::now();
    // An honest client meanwhile, on a connection of its own.
    EXPECT_EQ(who(get()), "127.0.0.1 127.0.0.1");
    int sent = 0;
    while (sent < 1000 && !slow.answeredWithin(c.pause) && slow.send("x")) ++sent;
    const auto answer = slow.readResponse(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 408);
    EXPECT_EQ(answer->body, c.reason);
    EXPECT_EQ(answer->header("Connection"), "close");
    EXPECT_TRUE(slow.closedWithin(5s));
    EXPECT_LT(sent, 1000);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
    server_->stop();
  }
}

TEST_F(ClientDefenceTest, TakesABodySentInPartsWithinItsDeadline) {
  net::HttpServer::Options options;
  options.bodyDeadline = 2s;
  start(options);
  // A body sent in three parts well within its deadline is taken, and the connection kept.
  LoopbackSocket socket(port_);
  socket.send(rawRequest("POST", "/upload", port_, "Content-Length: 6\r\nExpect: 100-continue\r\n"));
  EXPECT_EQ(socket.readResponse()->status, 100);
  for (const char* part : {"ab", "cd", "ef"}) {
    std::this_thread::sleep_for(50ms);
    socket.send(part);
  }
  EXPECT_EQ(socket.readResponse()->body, "127.0.0.1 127.0.0.1");
  socket.send(get());
  EXPECT_EQ(socket.readResponse()->status, 200);
}

TEST_F(ClientDefenceTest, CountsConnectionsPerClientAddress) {
  net::HttpServer::Options options;
  options.maxConnectionsPerAddress = 3;
  options.headDeadline = 20s;
  service_.onInspect = [](const net::HttpRequestHead& head) {
    if (head.path != "/ws") return net::HeadVerdict::accept({1024, 10s});
    return net::HeadVerdict::upgrade(std::make_shared<SilentHandler>(), {});
  };
  start(options);
  // 127.0.0.2 fills its places: two idle connections and a WebSocket.
  std::vector<LoopbackSocket> held;
  for (int i = 0; i < 2; ++i) held.emplace_back(port_, "127.0.0.2");
  held.emplace_back(port_, "127.0.0.2");
  held.back().send(rawRequest("GET", "/ws", port_,
                              "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                              "Sec-WebSocket-Version: 13\r\n"));
  ASSERT_EQ(held.back().readResponse()->status, 101);
  for (LoopbackSocket& socket : held) ASSERT_TRUE(socket.connected());

  // One more is closed unread; other addresses are served.
  EXPECT_EQ(who(get(), "127.0.0.2"), "closed");
  EXPECT_EQ(who(get(), "127.0.0.3"), "127.0.0.3 127.0.0.3");
  for (LoopbackSocket& socket : held) EXPECT_FALSE(socket.closedWithin(0ms));

  // The WebSocket's place is given back when it ends.
  held.pop_back();
  std::string answer;
  for (int i = 0; i < 100 && answer != "127.0.0.2 127.0.0.2"; ++i) {
    std::this_thread::sleep_for(20ms);
    answer = who(get(), "127.0.0.2");
  }
  EXPECT_EQ(answer, "127.0.0.2 127.0.0.2");
}

TEST_F(ClientDefenceTest, ATrustedProxyNamesTheClientWithAProxyHeader) {
  net::HttpServer::Options options;
  options.trustedProxies = {"127.0.0.1", "10.0.0.0/8"};
  start(options);
  const auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) out += static_cast<char>(value);
    return out;
  };
  // A v2 header: its signature, then `rest`.
  const auto v2 = [&](std::initializer_list<int> rest) { return std::string("\r\n\r\n\0\r\nQUIT\n", 12) + bytes(rest); };
  const std::string v2Tcp4 = v2({0x21, 0x11, 0, 12, 192, 0, 2, 8, 127, 0, 0, 1, 0x13, 0x88, 0, 80});
  const std::string v2Tcp6 = v2({0x21, 0x21, 0, 36 + 7, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}) +
                             std::string(16, '\0') + bytes({0x13, 0x88, 0, 80}) + bytes({0x05, 0, 4}) + "abcd";
  struct Case {
    std::string name;
    std::string prefix;
    std::string extraHeaders;
    std::string from;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"no header", "", "", "127.0.0.1", "127.0.0.1 127.0.0.1"},
      {"v1 tcp4", "PROXY TCP4 192.0.2.7 127.0.0.1 5000 80\r\n", "", "127.0.0.1", "127.0.0.1 192.0.2.7"},
      {"v1 tcp6", "PROXY TCP6 2001:db8::7 ::1 5000 80\r\n", "", "127.0.0.1", "127.0.0.1 2001:db8::7"},
      {"v1 unknown", "PROXY UNKNOWN\r\n", "", "127.0.0.1", "127.0.0.1 127.0.0.1"},
      {"v2 tcp4", v2Tcp4, "", "127.0.0.1", "127.0.0.1 192.0.2.8"},
      {"v2 tcp6 with a tlv", v2Tcp6, "", "127.0.0.1", "127.0.0.1 2001:db8::8"},
      {"v2 local", v2({0x20, 0x00, 0, 0}), "", "127.0.0.1", "127.0.0.1 127.0.0.1"},
      // The header wins over X-Forwarded-For, unless it names a trusted proxy.
      {"v1 and a forwarded field", "PROXY TCP4 192.0.2.7 127.0.0.1 5000 80\r\n", "X-Forwarded-For: 198.51.100.1\r\n",
       "127.0.0.1", "127.0.0.1 192.0.2.7"},
      {"v1 naming a proxy", "PROXY TCP4 10.0.0.5 127.0.0.1 5000 80\r\n", "X-Forwarded-For: 198.51.100.1\r\n", "127.0.0.1",
       "127.0.0.1 198.51.100.1"},
      {"v1 unknown and a forwarded field", "PROXY UNKNOWN\r\n", "X-Forwarded-For: 198.51.100.1\r\n", "127.0.0.1",
       "127.0.0.1 198.51.100.1"},
      // Broken or too long: the connection is dropped.
      {"v1 malformed", "PROXY TCP4 192.0.2.7 127.0.0.1 05000 80\r\n", "", "127.0.0.1", "closed"},
      {"v1 too long", "PROXY UNKNOWN " + std::string(200, 'f') + "\r\n", "", "127.0.0.1", "closed"},
      {"v2 too long", v2({0x21, 0x11, 0x20, 0x00}) + std::string(0x2000, 'x'), "", "127.0.0.1", "closed"},
      {"v2 bad version", v2({0x11, 0x11, 0, 12, 192, 0, 2, 8, 127, 0, 0, 1, 0x13, 0x88, 0, 80}), "", "127.0.0.1", "closed"},
      // From a peer that is not trusted, a PROXY header is just a malformed request.
      {"v1 untrusted", "PROXY TCP4 192.0.2.7 127.0.0.1 5000 80\r\n", "", "127.0.0.2", "400"},
      {"v2 untrusted", v2Tcp4, "", "127.0.0.2", "400"},
      {"forwarded untrusted", "", "X-Forwarded-For: 198.51.100.1\r\n", "127.0.0.2", "127.0.0.2 127.0.0.2"},
      {"forwarded trusted", "", "X-Forwarded-For: 6.6.6.6, 198.51.100.1\r\nX-Forwarded-For: 10.0.0.9\r\n", "127.0.0.1",
       "127.0.0.1 198.51.100.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(who(c.prefix + get(c.extraHeaders), c.from.c_str()), c.expected) << c.name;

  // A header that arrives a byte at a time is still one, and names the client of every
  // request on its connection.
  LoopbackSocket dripped(port_);
  for (const char byte : std::string("PROXY TCP4 192.0.2.9 127.0.0.1 5000 80\r\n")) {
    dripped.send(std::string(1, byte));
    std::this_thread::sleep_for(2ms);
  }
  dripped.send(get() + get("X-Forwarded-For: 198.51.100.1\r\n"));
  EXPECT_EQ(dripped.readResponse()->body, "127.0.0.1 192.0.2.9");
  EXPECT_EQ(dripped.readResponse()->body, "127.0.0.1 192.0.2.9");
  // A second PROXY header on the same connection is a malformed request.
  dripped.send("PROXY TCP4 192.0.2.10 127.0.0.1 5000 80\r\n" + get());
  EXPECT_EQ(dripped.readResponse()->status, 400);
}

TEST_F(ClientDefenceTest, ATrustedProxysConnectionsCountAsTheClientsItNames) {
  net::HttpServer::Options options;
  options.trustedProxies = {"127.0.0.1"};
  options.maxConnectionsPerAddress = 2;
  options.headDeadline = 20s;
  start(options);
  const auto proxied = [](const std::string& client) { return "PROXY TCP4 " + client + " 127.0.0.1 5000 80\r\n"; };
  // Two of 192.0.2.7's places taken by connections that sent their PROXY header only, two of
  // the proxy's own by connections that began a request without one.
  std::vector<LoopbackSocket> held;
  for (const std::string& opening : {proxied("192.0.2.7"), proxied("192.0.2.7"), std::string("GET"), std::string("GET")}) {
    held.emplace_back(port_);
    held.back().send(opening);
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(who(proxied("192.0.2.7") + get()), "closed");
  EXPECT_EQ(who(get()), "closed");
  EXPECT_EQ(who(proxied("192.0.2.8") + get()), "127.0.0.1 192.0.2.8");
  for (LoopbackSocket& socket : held) EXPECT_FALSE(socket.closedWithin(0ms));
}

TEST_F(ClientDefenceTest, RatesATrustedProxysConnectionsAsTheClientsItNames) {
  net::HttpServer::Options options;
  options.trustedProxies = {"127.0.0.1"};
  options.newConnectionsPerAddressPerSecond = 1;  // a burst of 2, then one a second
  start(options);
  const auto proxied = [this](const std::string& client) {
    return "PROXY TCP4 " + client + " 127.0.0.1 5000 80\r\n" + get();
  };
  // Each address the proxy names has its own burst; the proxy's own connections without a
  // header (or with one that names no client) are rated as the proxy, apart from them; an
  // untrusted peer is rated at accept.
  struct Case {
    std::string bytes;
    const char* from;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {get(), "127.0.0.1", "127.0.0.1 127.0.0.1"},
      {"PROXY UNKNOWN\r\n" + get(), "127.0.0.1", "127.0.0.1 127.0.0.1"},
      {get(), "127.0.0.1", "closed"},
      {proxied("192.0.2.7"), "127.0.0.1", "127.0.0.1 192.0.2.7"},
      {proxied("192.0.2.7"), "127.0.0.1", "127.0.0.1 192.0.2.7"},
      {proxied("192.0.2.7"), "127.0.0.1", "closed"},
      {proxied("192.0.2.8"), "127.0.0.1", "127.0.0.1 192.0.2.8"},
      {get(), "127.0.0.2", "127.0.0.2 127.0.0.2"},
      {get(), "127.0.0.2", "127.0.0.2 127.0.0.2"},
      {get(), "127.0.0.2", "closed"},
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(who(cases[i].bytes, cases[i].from), cases[i].expected) << i;
}

TEST_F(ClientDefenceTest, RefusesABadTrustedProxyAtListen) {
  net::HttpServer::Options options;
  options.trustedProxies = {"10.0.0.0/8", "proxy.internal"};
  net::HttpServer server(service_, options);
  const auto listening = server.listen();
  ASSERT_FALSE(listening.ok());
  EXPECT_EQ(listening.kind(), platform::ErrorKind::Invalid);
  EXPECT_EQ(listening.error(), "the trusted proxies: \"proxy.internal\" is not an IP address or an address/prefix range");
}

}  // namespace
