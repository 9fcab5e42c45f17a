#include <gtest/gtest.h>

#include <thread>

#include "platform/web/CurlPageReader.h"
#include "tests/platform/web/Gzip.h"
#include "tests/platform/web/LoopbackServer.h"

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
  EXPECT_EQ(reader.read(server_.address("/missing")).error(), "HTTP status 404");
  EXPECT_EQ(reader.read(server_.address("/endless")).error(), "body larger than 65536 bytes");
  EXPECT_EQ(reader.read("file:///etc/passwd").error(), "only http and https addresses are read");
  EXPECT_EQ(reader.read("not an address").error(), "not an address");
  EXPECT_FALSE(reader.read("https:no-host").ok());
}

TEST_F(PageReaderTest, AConnectionThatFallsSilentFailsTheRead) {
  ReadLimits limits;
  limits.idleTimeout = std::chrono::seconds(1);
  CurlPageReader reader(limits);
  EXPECT_FALSE(reader.read(server_.address("/stall")).ok());
}

TEST(PageReaderUnreachableTest, ARefusedConnectionFailsTheRead) {
  CurlPageReader reader;
  const int port = testsupport::closedLoopbackPort();
  EXPECT_FALSE(reader.read("http://127.0.0.1:" + std::to_string(port) + "/").ok());
}

}  // namespace
}  // namespace platform::web
