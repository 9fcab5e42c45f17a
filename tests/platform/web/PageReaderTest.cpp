#include <gtest/gtest.h>

#include <thread>

#include "platform/web/CurlPageReader.h"
#include "tests/platform/web/Gzip.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/platform/web/SlowPeers.h"

namespace platform::web {
namespace {

using testsupport::gzip;

class PageReaderTest : public ::testing::Test {
 protected:
  static constexpr size_t kCap = 64 * 1024;

  void SetUp() override {
    httplib::Server& s = server_.server();
    s.Get("/ok", [](const auto&, auto& res) { res.set_content("<p>hello</p>", "text/html"); });
    s.Get("/empty", [](const auto&, auto& res) { res.status = 204; });
    s.Get("/missing", [](const auto&, auto& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    s.Get("/error", [](const auto&, auto& res) { res.status = 500; });
    s.Get("/exact", [](const auto&, auto& res) { res.set_content(std::string(kCap, 'x'), "text/plain"); });
    s.Get("/over", [](const auto&, auto& res) { res.set_content(std::string(kCap + 1, 'x'), "text/plain"); });
    // A body without a length that never ends.
    s.Get("/endless", [this](const auto&, auto& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        const std::string chunk(4096, 'y');
        return !server_.stopping() && sink.write(chunk.data(), chunk.size());
      });
    });
    s.Get("/bomb", [](const auto&, auto& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzip(std::string(4 * kCap, '\0')), "text/plain");
    });
    s.Get("/gzip", [](const auto&, auto& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzip("<p>squeezed</p>"), "text/html");
    });
    // Headers at once, then silence until the client gives up.
    s.Get("/stall", [this](const auto&, auto& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        while (!server_.stopping() && sink.is_writable()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return false;
      });
    });
    s.Get("/to-ok", [](const auto&, auto& res) { res.set_redirect("/ok"); });
    s.Get("/to-file", [](const auto&, auto& res) { res.set_redirect("file:///etc/passwd"); });
    s.Get("/to-ftp", [](const auto&, auto& res) { res.set_redirect("ftp://127.0.0.1/x"); });
    s.Get("/loop", [](const auto&, auto& res) { res.set_redirect("/loop"); });
    // /hops/N redirects N more times before landing on /ok.
    s.Get(R"(/hops/(\d+))", [](const auto& req, auto& res) {
      const int left = std::stoi(req.matches[1]);
      res.set_redirect(left == 0 ? "/ok" : "/hops/" + std::to_string(left - 1));
    });
    server_.start();
  }

  testsupport::LoopbackServer server_;
};

TEST_F(PageReaderTest, ReadsWholeBodiesWithinItsLimits) {
  ReadLimits limits;
  limits.maxBodyBytes = kCap;
  CurlPageReader reader(limits);
  struct Case {
    const char* path;
    const char* body;  // null: the read fails
  };
  const std::string exact(kCap, 'x');
  const Case cases[] = {
      {"/ok", "<p>hello</p>"},
      {"/empty", ""},
      {"/gzip", "<p>squeezed</p>"},
      {"/exact", exact.c_str()},
      {"/to-ok", "<p>hello</p>"},
      {"/hops/9", "<p>hello</p>"},  // ten redirects in all
      {"/hops/10", nullptr},        // eleven
      {"/missing", nullptr},
      {"/error", nullptr},
      {"/over", nullptr},
      {"/endless", nullptr},
      {"/bomb", nullptr},
      {"/to-file", nullptr},
      {"/to-ftp", nullptr},
      {"/loop", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Result<std::string, ReadFailure> body = reader.read(server_.address(c.path));
    if (c.body) {
      ASSERT_TRUE(body.ok()) << body.error();
      EXPECT_EQ(body.value(), c.body);
    } else {
      EXPECT_FALSE(body.ok());
    }
  }
}

TEST_F(PageReaderTest, SaysWhyAReadFailed) {
  ReadLimits limits;
  limits.maxBodyBytes = kCap;
  CurlPageReader reader(limits);
  using Kind = ReadFailure::Kind;
  struct Case {
    std::string address;
    Kind kind;
    long status;
    const char* message;  // null: any
  };
  const Case cases[] = {
      {server_.address("/missing"), Kind::Status, 404, "HTTP status 404"},
      {server_.address("/error"), Kind::Status, 500, "HTTP status 500"},
      {server_.address("/endless"), Kind::TooLarge, 0, "body larger than 65536 bytes"},
      {server_.address("/bomb"), Kind::TooLarge, 0, "body larger than 65536 bytes"},
      {"file:///etc/passwd", Kind::RefusedScheme, 0, "only http and https addresses are read"},
      {server_.address("/to-file"), Kind::RefusedScheme, 0, nullptr},
      {server_.address("/to-ftp"), Kind::RefusedScheme, 0, nullptr},
      {server_.address("/loop"), Kind::TooManyRedirects, 0, nullptr},
      {"not an address", Kind::NotAnAddress, 0, "not an address"},
      {"http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/", Kind::ConnectionFailed, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const Result<std::string, ReadFailure> body = reader.read(c.address);
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.failure().kind, c.kind) << body.error();
    EXPECT_EQ(body.failure().status, c.status);
    if (c.message) {
      EXPECT_EQ(body.error(), c.message);
    }
  }
  EXPECT_FALSE(reader.read("https:no-host").ok());
}

TEST_F(PageReaderTest, AConnectionThatFallsSilentFailsTheRead) {
  ReadLimits limits;
  limits.idleTimeout = std::chrono::seconds(1);
  CurlPageReader reader(limits);
  const Result<std::string, ReadFailure> body = reader.read(server_.address("/stall"));
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.failure().kind, ReadFailure::Kind::TimedOut);
}

TEST(PageReaderDeadlineTest, DefaultsAreThirtySecondsForTheReadAndTenForTheConnection) {
  const ReadLimits limits;
  EXPECT_EQ(limits.totalTimeout, std::chrono::seconds(30));
  EXPECT_EQ(limits.connectTimeout, std::chrono::seconds(10));
}

// Peers that keep a read waiting past its deadlines, each with the deadline that ends it. The
// other deadline is far off, so only the one named can end the read; the bound asserted is
// generous (a loaded machine, a sanitizer build), the figures themselves are in the benchmark.
TEST(PageReaderDeadlineTest, EveryReadEndsByItsDeadlinesWhateverThePeerDoes) {
  using namespace std::chrono_literals;
  // A page whose bytes come steadily, two a second: never idle, never done within a minute.
  testsupport::DripServer drip(testsupport::okResponse("<div class=\"tgme_page_title\">Slow</div>" + std::string(200, '.')),
                               1, 500ms);
  testsupport::UnansweringListener neverConnects;
  testsupport::DripServer silentTls("", 1, 100ms);
  struct Case {
    const char* peer;
    std::string address;
    std::chrono::milliseconds total;
    std::chrono::milliseconds connect;
  };
  const Case cases[] = {
      {"bytes dripped, headers included", drip.address("/slow"), 1500ms, 60s},
      {"a connection never completed", neverConnects.address("/never"), 60s, 1000ms},
      {"a TLS handshake never answered", silentTls.address("/silent", "https"), 60s, 1000ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer);
    ReadLimits limits;
    limits.totalTimeout = c.total;
    limits.connectTimeout = c.connect;
    CurlPageReader reader(limits);
    const auto start = std::chrono::steady_clock::now();
    const Result<std::string, ReadFailure> body = reader.read(c.address);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.failure().kind, ReadFailure::Kind::TimedOut) << body.error();
    EXPECT_LT(took, 20s);
  }
}

TEST(PageReaderUnreachableTest, ARefusedConnectionFailsTheRead) {
  CurlPageReader reader;
  const int port = testsupport::closedLoopbackPort();
  const Result<std::string, ReadFailure> body = reader.read("http://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.failure().kind, ReadFailure::Kind::ConnectionFailed);
}

}  // namespace
}  // namespace platform::web
