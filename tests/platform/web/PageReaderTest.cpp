/*
 * Tests a page reader against a loopback HTTP server whose routes each provoke one outcome: plain,
 * empty, compressed, oversized and endless bodies, redirects to other schemes or in loops, error
 * statuses with Retry-After, and stalls. Each test builds a CurlPageReader from ReadLimits and
 * calls either read, which blocks, or startRead or readOn, which answer through a Completion. It
 * then checks the body, or the ReadFailure's kind, status, message and retry wait. The concurrent
 * tests use a keep-alive server that records its peak of requests handled at once and the client
 * ports it saw. An Answers collector gathers their callbacks under a mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/runtime/SerialQueue.h"
#include "platform/web/CurlPageReader.h"
#include "tests/platform/web/Gzip.h"
#include "tests/platform/web/LoopbackServer.h"
#include "tests/platform/web/SlowPeers.h"

namespace platform::web {
namespace {

using testsupport::gzip;

// `time` as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string httpDate(std::chrono::system_clock::time_point time) {
  // to_time_t drops sub-second precision. gmtime_r fills the caller's tm instead of a shared
  // static buffer, so handlers running on several server threads do not overwrite each other's
  // result.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  // The result is 29 characters, well inside the 64-byte buffer. The day and month names come from
  // the current locale, which is the C locale unless the program sets another.
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

class PageReaderTest : public ::testing::Test {
 protected:
  // 64 * 1024 = 65536. The "body larger than 65536 bytes" messages below are built from this
  // value, so changing it means changing them too.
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
    s.Get("/busy", [](const auto&, auto& res) {
      res.status = 429;
      res.set_header("Retry-After", "7");
    });
    s.Get("/busy-until", [](const auto&, auto& res) {
      res.status = 503;
      res.set_header("Retry-After", httpDate(std::chrono::system_clock::now() + std::chrono::seconds(120)));
    });
    // /exact sits exactly at the cap and /over one byte past it. The reader must accept a body
    // equal to maxBodyBytes and refuse one more byte.
    s.Get("/exact", [](const auto&, auto& res) { res.set_content(std::string(kCap, 'x'), "text/plain"); });
    s.Get("/over", [](const auto&, auto& res) { res.set_content(std::string(kCap + 1, 'x'), "text/plain"); });
    // A body without a length that never ends.
    s.Get("/endless", [this](const auto&, auto& res) {
      // Each call writes 4096 bytes. The provider returns false only once the server is stopping
      // or the write fails, so the stream never ends on its own; only the client's limit or the
      // server's shutdown ends it.
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        const std::string chunk(4096, 'y');
        return !server_.stopping() && sink.write(chunk.data(), chunk.size());
      });
    });
    s.Get("/bomb", [](const auto&, auto& res) {
      res.set_header("Content-Encoding", "gzip");
      // 4 * kCap = 262144 zero bytes shrink to a small gzip body. Only a limit applied to the
      // decoded bytes can catch this, and the read must fail as TooLarge.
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
    // /loop redirects to itself, so only the reader's redirect limit can end the read.
    s.Get("/loop", [](const auto&, auto& res) { res.set_redirect("/loop"); });
    // /hops/N redirects N more times before landing on /ok.
    s.Get(R"(/hops/(\d+))", [](const auto& req, auto& res) {
      // matches[1] is the digit group. /hops/9 goes through /hops/8 down to /hops/0 and then on to
      // /ok: ten redirects in all.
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
    // address(path) builds the full http URL for this server's port.
    const Result<std::string, ReadFailure> body = reader.read(server_.address(c.path));
    if (c.body) {
      ASSERT_TRUE(body.ok()) << body.error();
      EXPECT_EQ(body.value(), c.body);
    } else {
      // Only failure is checked here; the next test checks the kind and message of each failure.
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
  // "https:no-host" has an allowed scheme but no host. Only some failure is required, not a
  // particular kind.
  EXPECT_FALSE(reader.read("https:no-host").ok());
}

TEST_F(PageReaderTest, AFailedStatusCarriesTheWaitTheServerAskedFor) {
  CurlPageReader reader;
  const auto busy = reader.read(server_.address("/busy"));
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.failure().status, 429);
  // A Retry-After given in seconds comes through unchanged as the wait.
  EXPECT_EQ(busy.failure().retryAfter, std::chrono::seconds(7));

  const auto until = reader.read(server_.address("/busy-until"));
  ASSERT_FALSE(until.ok());
  ASSERT_TRUE(until.failure().retryAfter);
  // The date is 120 s ahead when the handler runs. Second truncation, network time and parse time
  // can shorten the wait, so the range 100 to 121 allows for a slow machine.
  EXPECT_GE(until.failure().retryAfter->count(), 100);
  EXPECT_LE(until.failure().retryAfter->count(), 121);

  const auto plain = reader.read(server_.address("/error"));
  ASSERT_FALSE(plain.ok());
  // A failed status without a Retry-After header carries no wait at all.
  EXPECT_EQ(plain.failure().retryAfter, std::nullopt);
}

TEST_F(PageReaderTest, AConnectionThatFallsSilentFailsTheRead) {
  ReadLimits limits;
  // /stall sends headers and then nothing. The total timeout keeps its 30 s default, so the 1 s
  // idle timeout is what must end the read, as TimedOut.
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
  // The listener drops new connection requests, so the TCP connect itself stalls. Only
  // connectTimeout can end this read.
  testsupport::UnansweringListener neverConnects;
  // An empty response with 100 ms pauses accepts the connection and sends nothing. The https
  // client therefore waits inside the TLS handshake, which also counts toward connectTimeout.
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
    // The 20 s bound is far below the 60 s other deadline. Ending within it shows that the named
    // deadline is the one that ended the read.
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

// Waits for `count` answers of reads started with collect(); each answer is kept.
class Answers {
 public:
  PageReader::Completion collect() {
    return [this](PageReader::Answer answer) {
      // The completion runs on the reader's threads. The lock keeps those pushes from racing with
      // count and waitFor on the test thread.
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
      arrived_.notify_all();
    };
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }
  // The answers once `count` have come, or those that came within a minute.
  std::vector<PageReader::Answer> waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups. After a minute the answers so far are
    // returned anyway, so callers must check the size.
    arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return answers_.size() >= count; });
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<PageReader::Answer> answers_;
};

// A server that says which connection carried each request and how many it was answering at
// once at most; /slow takes `slowFor` to answer.
class ConcurrentReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto answer = [this](const httplib::Request& request, httplib::Response& response,
                               std::chrono::milliseconds takes) {
      // ++active_ yields the count including this request. The loop raises peak_ to it unless
      // another handler already set it higher; on failure compare_exchange_weak reloads peak, and
      // the condition is tested again.
      const int now = ++active_;
      int peak = peak_.load();
      while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
      }
      const auto until = std::chrono::steady_clock::now() + takes;
      // The wait runs in 5 ms slices so that stopping the server ends slow requests early.
      while (std::chrono::steady_clock::now() < until && !server_.stopping()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      {
        std::lock_guard lock(mutex_);
        // remote_port is the client's side of the TCP connection, so requests sent over a reused
        // keep-alive connection record the same port.
        connections_.insert(request.remote_port);
      }
      // active_ drops before the response is written, so peak_ counts only handlers that are
      // inside their wait.
      --active_;
      response.set_content("page " + request.path, "text/html");
    };
    server_.server().Get("/page", [answer](const auto& req, auto& res) { answer(req, res, {}); });
    // slowFor is read on each request, so a test must set it before it starts any reads.
    server_.server().Get("/slow", [this, answer](const auto& req, auto& res) { answer(req, res, slowFor); });
    server_.start();
  }
  std::set<int> connections() {
    std::lock_guard lock(mutex_);
    return connections_;
  }
  void forgetConnections() {
    std::lock_guard lock(mutex_);
    connections_.clear();
  }

  std::chrono::milliseconds slowFor{100};
  std::atomic<int> active_{0};
  std::atomic<int> peak_{0};
  std::mutex mutex_;
  std::set<int> connections_;
  // KeptAlive leaves connections open between requests, which the connection-reuse check depends
  // on.
  testsupport::LoopbackServer server_{testsupport::LoopbackServer::Connections::KeptAlive};
};

TEST_F(ConcurrentReadsTest, ReadsStartedAtOnceAreEachAnsweredOnceAndLaterReadsReuseTheirConnections) {
  CurlPageReader reader;
  Answers answers;
  constexpr size_t kAtOnce = 40;
  // All 40 reads start without waiting, and each gets its own callback from the same collector.
  for (size_t i = 0; i < kAtOnce; ++i) reader.startRead(server_.address("/page"), answers.collect());
  const std::vector<PageReader::Answer> all = answers.waitFor(kAtOnce);
  ASSERT_EQ(all.size(), kAtOnce);
  for (const PageReader::Answer& answer : all) {
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), "page /page");
  }
  // The pause gives any duplicate answer time to arrive before the count is checked again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(answers.count(), kAtOnce) << "no read is answered twice";

  // Ports from the concurrent burst are forgotten, so only the sequential reads below are counted.
  forgetConnections();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(reader.read(server_.address("/page")).ok());
  // One port across ten reads made one after another means the reader kept and reused a single
  // connection.
  EXPECT_EQ(connections().size(), 1u) << "reads one after another share one connection";
}

// A bound on the reads in flight holds them back in order, and each read's deadline runs only
// from its own start: eight reads of 250 ms one at a time take two seconds, past the one second
// each may take, and all succeed.
TEST_F(ConcurrentReadsTest, ABoundKeepsReadsWaitingAndTheirDeadlinesStartWithThem) {
  // Each read takes 250 ms against a 1 s total timeout. With bound 1, the eighth read starts about
  // 1.75 s after startRead, so a deadline counted from startRead would fail it.
  slowFor = std::chrono::milliseconds(250);
  for (size_t bound : {1u, 3u}) {
    SCOPED_TRACE("bound " + std::to_string(bound));
    // The server outlives both loop passes, so peak_ is reset for each bound.
    peak_ = 0;
    ReadLimits limits;
    limits.totalTimeout = std::chrono::seconds(1);
    CurlPageReader reader(limits, bound);
    Answers answers;
    for (int i = 0; i < 8; ++i) reader.startRead(server_.address("/slow"), answers.collect());
    const std::vector<PageReader::Answer> all = answers.waitFor(8);
    ASSERT_EQ(all.size(), 8u);
    for (const PageReader::Answer& answer : all) EXPECT_TRUE(answer.ok()) << answer.error();
    // A peak above the bound would mean the reader ran more reads at once than it was allowed.
    EXPECT_LE(peak_.load(), static_cast<int>(bound));
  }
}

TEST_F(ConcurrentReadsTest, AReaderClosedWithReadsUnansweredAnswersEachOnce) {
  slowFor = std::chrono::seconds(3);
  Answers answers;
  {
    // With bound 1 and 3 s reads, one read is in flight and two are queued when the block ends.
    // The loop after startRead waits until the server sees a request, so the destructor interrupts
    // a running read as well as queued ones.
    CurlPageReader reader({}, 1);
    for (int i = 0; i < 3; ++i) reader.startRead(server_.address("/slow"), answers.collect());
    while (active_.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Even after the reader is destroyed, all three completions must still run, each exactly once.
  const std::vector<PageReader::Answer> all = answers.waitFor(3);
  ASSERT_EQ(all.size(), 3u);
  for (const PageReader::Answer& answer : all) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.failure().kind, ReadFailure::Kind::ConnectionFailed);
    EXPECT_EQ(answer.error(), "the reader was closed before the read ended");
  }
}

// Answers never come inside the call that starts the read, also for an address refused at
// once; readOn brings them to the queue given.
TEST_F(ConcurrentReadsTest, AnswersComeLaterOnTheReadersThreadOrOnTheQueueGiven) {
  CurlPageReader reader;
  // The file address is refused without touching the network, and the other address succeeds. In
  // both cases the answer must come only after startRead returns.
  for (const std::string& address : {std::string("file:///etc/passwd"), server_.address("/page")}) {
    SCOPED_TRACE(address);
    std::atomic<bool> started{false};
    std::atomic<bool> answeredEarly{false};
    Answers answers;
    const PageReader::Completion collect = answers.collect();
    reader.startRead(address, [&, collect](PageReader::Answer answer) {
      // started becomes true right after startRead returns, so a callback run inside startRead
      // would see it false.
      if (!started) answeredEarly = true;
      collect(std::move(answer));
    });
    started = true;
    ASSERT_EQ(answers.waitFor(1).size(), 1u);
    EXPECT_FALSE(answeredEarly);
  }

  // readOn runs the completion on the given queue. SerialQueue::currentLabel, called inside the
  // callback, names the queue that is running it.
  auto queue = SerialQueue::create("Reader.test.queue");
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::string> label;
  reader.readOn(server_.address("/page"), queue, [&](PageReader::Answer answer) {
    EXPECT_TRUE(answer.ok());
    std::lock_guard lock(mutex);
    label = SerialQueue::currentLabel();
    answered.notify_all();
  });
  std::unique_lock lock(mutex);
  // The wait gives up after a minute and fails the assertion, so the test does not hang.
  ASSERT_TRUE(answered.wait_for(lock, std::chrono::minutes(1), [&] { return label.has_value(); }));
  EXPECT_EQ(*label, "Reader.test.queue");
}

}  // namespace
}  // namespace platform::web
