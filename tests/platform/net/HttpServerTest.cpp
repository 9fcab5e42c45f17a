#include "platform/net/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/platform/net/FakeHttpService.h"
#include "tests/support/LoopbackSocket.h"

namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using testsupport::LoopbackSocket;
using testsupport::rawRequest;

using FakeService = nettest::FakeHttpService;

class HttpServerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (server_) server_->stop();
  }

  void start(net::HttpServer::Options options = {}) {
    server_ = std::make_unique<net::HttpServer>(service_, options);
    const auto started = server_->start();
    ASSERT_TRUE(started.ok()) << started.error();
    port_ = server_->port();
  }

  // One request on a new connection; its answer (status 0 when none came).
  testsupport::RawResponse ask(const std::string& request) {
    LoopbackSocket socket(port_);
    socket.send(request);
    return socket.readResponse().value_or(testsupport::RawResponse{});
  }
  std::string get(const std::string& path) { return rawRequest("GET", path, port_); }

  FakeService service_;
  std::unique_ptr<net::HttpServer> server_;
  uint16_t port_ = 0;
};

TEST_F(HttpServerTest, AnswersRequestsOnAKeptAliveConnectionInOrder) {
  start();
  LoopbackSocket socket(port_);
  // Two requests in one go, then a third: each answered in turn on the one connection.
  ASSERT_TRUE(socket.send(get("/first%20one?x=1") + rawRequest("POST", "/second", port_, "", "a body")));
  auto first = socket.readResponse();
  auto second = socket.readResponse();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "GET /first one ");
  EXPECT_EQ(first->header("Content-Type"), "text/plain");
  EXPECT_EQ(second->body, "POST /second a body");
  ASSERT_TRUE(socket.send(rawRequest("POST", "/third", port_, "Transfer-Encoding: chunked\r\n") +
                          "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
  auto third = socket.readResponse();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->body, "POST /third abcde");
}

TEST_F(HttpServerTest, ClosesAConnectionWhoseHeadDoesNotComeInTime) {
  net::HttpServer::Options options;
  options.headDeadline = 500ms;
  start(options);
  LoopbackSocket dripping(port_), silent(port_);
  dripping.send("GET / HTTP/1.1\r\nX-Slow: ");
  bool closed = false;
  // A byte every 100 ms keeps no connection past its head's deadline.
  for (int i = 0; i < 100 && !closed; ++i) {
    closed = !dripping.send("a", 100ms) || dripping.closedWithin(100ms);
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(silent.closedWithin(10s));
  // A kept-alive connection waits for its next head no longer.
  LoopbackSocket kept(port_);
  kept.send(get("/"));
  ASSERT_TRUE(kept.readResponse());
  EXPECT_TRUE(kept.closedWithin(10s));
  EXPECT_EQ(ask(get("/still")).status, 200);
}

TEST_F(HttpServerTest, ClosesTheLongestWaitingConnectionsPastTheBudget) {
  net::HttpServer::Options options;
  options.maxWaitingForHead = 4;
  start(options);
  std::vector<LoopbackSocket> idle;
  for (int i = 0; i < 6; ++i) {
    idle.emplace_back(port_);
    // One at a time, so that their order is known.
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(idle[0].closedWithin(10s));
  EXPECT_TRUE(idle[1].closedWithin(10s));
  for (int i = 2; i < 6; ++i) EXPECT_FALSE(idle[i].closedWithin(200ms)) << i;
  // A request that comes in at once is answered, even though it pushes another one out.
  EXPECT_EQ(ask(get("/page")).status, 200);
  // Whoever waits longest goes first: a connection that sent its head is no longer waiting.
  idle[5].send(get("/late"));
  EXPECT_EQ(idle[5].readResponse().value_or(testsupport::RawResponse{}).status, 200);
}

TEST_F(HttpServerTest, RefusesABodyOverItsLimitWithoutReadingIt) {
  std::atomic<int> handled{0};
  service_.onInspect = [](const net::HttpRequestHead& head) {
    return net::HeadVerdict::accept({head.path == "/small" ? 16u : 256u * 1024, 10s});
  };
  service_.onHandle = [&](net::HttpRequest, net::Responder responder) {
    ++handled;
    responder.send(net::HttpResponse::withBody(200, "taken", "text/plain"));
  };
  start();
  // Announced too long: answered before a byte of the body is sent.
  LoopbackSocket announced(port_);
  announced.send(rawRequest("POST", "/big", port_, "Content-Length: 524288000\r\n"));
  auto refused = announced.readResponse();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
  EXPECT_EQ(refused->body, "refused: the request's body is larger than 256 KiB");
  EXPECT_TRUE(announced.closedWithin(10s));

  // Chunked: refused as soon as it passes the limit, while the client is still sending.
  LoopbackSocket chunked(port_);
  chunked.send(rawRequest("POST", "/big", port_, "Transfer-Encoding: chunked\r\n"));
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
  size_t sent = 0;
  while (sent < 64u * 1024 * 1024 && !chunked.answeredWithin(0ms) && chunked.send(chunk, 1s)) sent += 0x10000;
  EXPECT_LT(sent, 8u * 1024 * 1024) << "the server read far past the limit";
  auto stopped = chunked.readResponse();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status, 413);

  EXPECT_EQ(ask(rawRequest("POST", "/small", port_, "", std::string(17, 'x'))).status, 413);
  EXPECT_EQ(ask(rawRequest("POST", "/small", port_, "", std::string(16, 'x'))).status, 200);
  EXPECT_EQ(handled.load(), 1);
}

TEST_F(HttpServerTest, SaysWhatWasWrongWithABrokenRequest) {
  start();
  struct Case {
    std::string request;
    int status;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n", 400, "refused: the request is malformed: bad field"},
      {"GET / HTTP/9\r\n\r\n", 400, "refused: the request is malformed: bad version"},
      {"G(T / HTTP/1.1\r\n\r\n", 400, "refused: the request is malformed: bad method"},
      {"GET /%zz HTTP/1.1\r\n\r\n", 400, "refused: the request's address has a broken percent escape"},
      {"POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", 400, "refused: the request is malformed: bad Content-Length"},
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414, "refused: the request's address is longer than 8 KiB"},
      {"GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", 414, "refused: the request's address is longer than 8 KiB"},
      {"GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431,
       "refused: the request's head is larger than 16 KiB"},
  };
  for (const Case& c : cases) {
    LoopbackSocket socket(port_);
    socket.send(c.request);
    auto answer = socket.readResponse();
    ASSERT_TRUE(answer) << c.request.substr(0, 40);
    EXPECT_EQ(answer->status, c.status) << c.request.substr(0, 40);
    EXPECT_EQ(answer->body, c.reason) << c.request.substr(0, 40);
    EXPECT_TRUE(socket.closedWithin(10s));
  }
}

TEST_F(HttpServerTest, AnswersFromAnyThreadOnceAndItselfWhenNoAnswerComes) {
  std::vector<std::thread> later;
  std::mutex mutex;
  service_.onInspect = [](const net::HttpRequestHead& head) {
    return net::HeadVerdict::accept({0, head.path == "/never" ? 300ms : 10s});
  };
  service_.onHandle = [&](net::HttpRequest request, net::Responder responder) {
    if (request.head.path == "/dropped") return;
    if (request.head.path == "/never") {
      std::lock_guard lock(mutex);
      later.emplace_back([responder] {
        std::this_thread::sleep_for(2s);
        responder.send(net::HttpResponse::withBody(200, "too late", "text/plain"));
      });
      return;
    }
    std::lock_guard lock(mutex);
    later.emplace_back([responder] {
      std::this_thread::sleep_for(50ms);
      responder.send(net::HttpResponse::withBody(201, "first", "text/plain"));
      responder.send(net::HttpResponse::withBody(202, "second", "text/plain"));
    });
  };
  start();
  LoopbackSocket socket(port_);
  socket.send(get("/later") + get("/dropped") + get("/never") + get("/later"));
  const std::vector<std::pair<int, std::string>> expected = {
      {201, "first"}, {500, "refused: the server gave no answer"}, {503, "refused: no answer came in time"}, {201, "first"}};
  for (const auto& [status, body] : expected) {
    auto answer = socket.readResponse();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, status);
    EXPECT_EQ(answer->body, body);
  }
  for (auto& thread : later) thread.join();
  EXPECT_FALSE(socket.answeredWithin(100ms)) << "an answer given after the deadline is dropped";
}

TEST_F(HttpServerTest, StreamsPiecesWithHeartbeatsAndEndsWhenTheReaderGoes) {
  std::mutex mutex;
  std::vector<std::shared_ptr<net::ResponseStream>> streams;
  std::atomic<int> closed{0};
  service_.onHandle = [&](net::HttpRequest, net::Responder responder) {
    net::StreamOptions options;
    options.fields.set("Content-Type", "text/event-stream");
    options.heartbeat = ": keep-alive\n\n";
    options.heartbeatInterval = 200ms;
    options.onClosed = [&] { ++closed; };
    auto stream = responder.stream(std::move(options));
    stream->send("data: first\n\n");
    std::lock_guard lock(mutex);
    streams.push_back(stream);
  };
  start();
  LoopbackSocket reader(port_);
  reader.send(get("/events"));
  auto head = reader.readResponse();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->header("Transfer-Encoding"), "chunked");
  const auto got =
      reader.receiveUntil([](const std::string& s) { return s.find(": keep-alive") != std::string::npos; }, 10s);
  EXPECT_NE(got.find("data: first\n\n"), std::string::npos);
  EXPECT_NE(got.find(": keep-alive\n\n"), std::string::npos);
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_TRUE(streams[0]->send("data: second\n\n"));
  }
  EXPECT_NE(
      reader.receiveUntil([](const std::string& s) { return s.find("second") != std::string::npos; }, 10s).find("second"),
      std::string::npos);

  // The reader vanishes: the stream ends at once, not at its next write.
  reader.reset();
  for (int i = 0; i < 200 && closed == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(closed.load(), 1);
  EXPECT_FALSE(streams[0]->isOpen());
  EXPECT_FALSE(streams[0]->send("data: nobody\n\n"));

  // Closed by the sender: the last chunk goes out and the connection ends.
  LoopbackSocket second(port_);
  second.send(get("/events"));
  ASSERT_TRUE(second.readResponse());
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(streams.size(), 2u);
    streams[1]->close();
  }
  EXPECT_TRUE(second.closedWithin(10s));
  for (int i = 0; i < 200 && closed < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(closed.load(), 2);
}

TEST_F(HttpServerTest, StopsWithinItsGraceWhateverTheClientsDo) {
  std::atomic<int> streamsClosed{0};
  std::vector<net::Responder> kept;
  service_.onHandle = [&](net::HttpRequest request, net::Responder responder) {
    if (request.head.path == "/stream") {
      net::StreamOptions options;
      options.onClosed = [&] { ++streamsClosed; };
      responder.stream(std::move(options));
      return;
    }
    // Kept and never answered: the server must answer it as it stops.
    kept.push_back(responder);
  };
  start();
  LoopbackSocket dripping(port_), waiting(port_), streaming(port_), body(port_);
  dripping.send("GET / HTTP/1.1\r\nX-Slow: a");
  waiting.send(get("/waits"));
  streaming.send(get("/stream"));
  ASSERT_TRUE(streaming.readResponse());
  body.send(rawRequest("POST", "/upload", port_, "Content-Length: 1000\r\n") + "half");
  std::this_thread::sleep_for(100ms);

  const auto begun = std::chrono::steady_clock::now();
  server_->stop(200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
  auto refused = waiting.readResponse();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->body, "refused: the server is stopping");
  for (LoopbackSocket* socket : {&dripping, &waiting, &streaming, &body}) EXPECT_TRUE(socket->closedWithin(1s));
  EXPECT_EQ(streamsClosed.load(), 1);
  EXPECT_FALSE(LoopbackSocket(port_).connected()) << "still listening";
}

}  // namespace
