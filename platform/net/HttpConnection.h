#pragma once

// The server's inside: one connection and what its connections share. Included only by
// the sources that compile Beast and Asio (HttpServer, HttpConnection, HttpExchange,
// WebSocketConnection).

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/net/ConnectionRatePerAddress.h"
#include "platform/net/ConnectionsPerAddress.h"
#include "platform/net/HeadWaitingList.h"
#include "platform/net/HttpServer.h"
#include "platform/net/IpAddress.h"

namespace platform::net::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class HttpConnection;

// What the server's registry holds: an open connection that must end when the server stops
// (an HTTP connection, or one that became a WebSocket).
class ServedConnection {
 public:
  virtual ~ServedConnection() = default;
  // The server is stopping: end now, or (`letAnswerFinish`) let an answer being made or
  // written finish first. On the connection's strand.
  virtual void stop(bool letAnswerFinish) = 0;
  virtual const asio::any_io_executor& executor() const = 0;
};

// Lets threads outside the server post work to a connection, only while the server's
// io_context lives: stop() closes the gate before the io_context goes.
class Gate {
 public:
  // Posts `work` to `executor`; false (work dropped) once closed.
  bool post(const asio::any_io_executor& executor, std::function<void()> work);
  void close();

 private:
  std::mutex mutex_;
  bool open_ = true;
};

// A streamed answer's queue, shared by the threads that send and the connection that writes.
class StreamState final : public ResponseStream {
 public:
  StreamState(StreamOptions options, std::shared_ptr<Gate> gate, asio::any_io_executor executor,
              std::weak_ptr<HttpConnection> connection)
      : options_(std::move(options)),
        gate_(std::move(gate)),
        executor_(std::move(executor)),
        connection_(std::move(connection)) {}

  bool send(std::string bytes) override {
    {
      std::lock_guard lock(mutex_);
      if (finished_ || closing_) return false;
      if (queued_.size() + bytes.size() > options_.maxQueuedBytes) {
        overflowed_ = true;
      } else {
        queued_ += bytes;
      }
    }
    wake();
    return true;
  }

  void close() override {
    {
      std::lock_guard lock(mutex_);
      if (finished_ || closing_) return;
      closing_ = true;
    }
    wake();
  }

  bool isOpen() const override {
    std::lock_guard lock(mutex_);
    return !finished_ && !closing_;
  }

  // The connection's side, on its strand.
  const StreamOptions& options() const { return options_; }
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    if (queued_.empty()) return std::nullopt;
    return std::exchange(queued_, {});
  }
  bool closing() const {
    std::lock_guard lock(mutex_);
    return closing_;
  }
  bool overflowed() const {
    std::lock_guard lock(mutex_);
    return overflowed_;
  }
  bool idle() const {
    std::lock_guard lock(mutex_);
    return queued_.empty() && !closing_;
  }
  void queueHeartbeat() {
    std::lock_guard lock(mutex_);
    if (!finished_) queued_ += options_.heartbeat;
  }
  // Ends the stream for good; the first call tells the sender.
  void finish() {
    std::function<void()> onClosed;
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      finished_ = true;
      queued_.clear();
      onClosed = std::move(options_.onClosed);
    }
    if (onClosed) onClosed();
  }

 private:
  // Tells the connection that the queue changed.
  void wake();

  StreamOptions options_;
  const std::shared_ptr<Gate> gate_;
  const asio::any_io_executor executor_;
  const std::weak_ptr<HttpConnection> connection_;
  mutable std::mutex mutex_;
  std::string queued_;
  bool closing_ = false;
  bool finished_ = false;
  bool overflowed_ = false;
};

// The answer slot of request `exchange` on `connection`: the first answer wins, none at all
// is answered 500.
std::shared_ptr<AnswerSink> makeAnswerSink(std::weak_ptr<HttpConnection> connection, asio::any_io_executor executor,
                                           std::shared_ptr<Gate> gate, uint64_t exchange);

// Client addresses whose new connections are rated at once, at most: far more than connect
// within a refill (an address that opened one connection is tracked for 1/rate s), and a few
// MiB at the most.
constexpr size_t kMostAddressesRated = 16384;

// What every connection of one server shares. The registry is guarded by `mutex`.
struct ServerShared {
  ServerShared(HttpService& service, HttpServer::Options options)
      : service(service),
        options(std::move(options)),
        waiting(this->options.maxWaitingForHead),
        perAddress(this->options.maxConnectionsPerAddress),
        newConnections(this->options.newConnectionsPerAddressPerSecond, 2 * this->options.newConnectionsPerAddressPerSecond,
                       kMostAddressesRated) {}

  void enroll(ServedConnection* connection, std::weak_ptr<ServedConnection> handle);
  void forget(ServedConnection* connection);
  size_t openConnections();
  // Every connection open now.
  std::vector<std::shared_ptr<ServedConnection>> snapshot();
  // Waits until no connection is open or `timeout` passed; whether none is.
  bool waitUntilNoneOpen(std::chrono::milliseconds timeout);

  HttpService& service;
  const HttpServer::Options options;
  HeadWaitingList waiting;
  // Set by listen(), before any connection is accepted; read-only from then on.
  AddressSet trustedProxies;
  // Counts HTTP and WebSocket connections alike: a connection's claim moves with its socket.
  ConnectionsPerAddress perAddress;
  // Checked for the same address just before `perAddress` claims a place.
  ConnectionRatePerAddress newConnections;
  const std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::atomic<bool> stopping{false};

  std::mutex mutex;
  std::condition_variable changed;
  std::unordered_map<ServedConnection*, std::weak_ptr<ServedConnection>> connections;
};

// One accepted connection, from its first head to its close. Everything it does runs on
// its strand (the socket's executor); other threads reach it only by posting there.
class HttpConnection final : public ServedConnection, public std::enable_shared_from_this<HttpConnection> {
 public:
  // `peer` is the socket's. A peer that is not a trusted proxy comes with its `claim` on a
  // place of its address; a trusted one with none: its connection claims one (for the client
  // its PROXY header names, or for itself) once its first bytes tell whether it sent one.
  HttpConnection(tcp::socket socket, std::shared_ptr<ServerShared> server, IpAddress peer,
                 std::optional<ConnectionsPerAddress::Claim> claim);
  ~HttpConnection() override;

  // Begins waiting for the first head. Call once, right after making it.
  void start();
  void stop(bool letAnswerFinish) override;

  // From a Responder or ResponseStream, on the strand: the answer to request `exchange`.
  void deliver(uint64_t exchange, std::optional<HttpResponse> response);
  void beginStream(uint64_t exchange, std::shared_ptr<StreamState> stream);
  // A stream's queue changed.
  void pumpStream();

  const asio::any_io_executor& executor() const override { return executor_; }

 private:
  enum class State { WaitingForHead, ReadingBody, Answering, Writing, Streaming, Lingering, Closed };

  void waitForHead();
  void readHead();
  enum class ProxyStep { NeedMore, Taken, Ended };
  // While a trusted proxy's connection may begin with a PROXY header: reads it, then claims
  // the place of the address the connection counts as (ending it when that address is over
  // its rate or holds all its places).
  ProxyStep takeProxyHeader();
  // Parses the head once it is all in the buffer (refusing one too large as soon as it is
  // known to be); whether it is done with the head (parsed or refused).
  bool takeHead();
  // The head is in (or refused): the connection no longer waits for it.
  void stopWaiting();
  void onHead(beast::error_code error);
  void readBody();
  // The body's deadline (or its pause) passed: the read under way is cancelled, and onBody()
  // answers 408.
  void onBodyLate();
  void onBody(beast::error_code error);
  void dispatch(HttpRequest request);
  // Hands the socket to a WebSocket connection that answers the handshake; this connection
  // ends without closing it.
  void upgrade(HeadVerdict verdict);
  // Answers with the server's own refusal, then closes.
  void refuse(int status, const std::string& reason);
  void writeResponse(HttpResponse response);
  void writeSome();
  void onWritten(beast::error_code error);
  bool fillFileChunk();
  void onStreamWritten(beast::error_code error);
  void watchStreamReader();
  void armHeartbeat();
  // After an answer that ends the connection: sends FIN, reads and drops what the client
  // still sends for a moment (so that our answer is read before a reset), then ends.
  void linger();
  void end();

  // When `limit` passes, `expired` is called (on the strand) unless disarmed or re-armed first.
  void armDeadline(std::chrono::milliseconds limit, void (HttpConnection::*expired)() = &HttpConnection::end);
  void disarmDeadline();
  void leaveWaitingList();

  std::shared_ptr<ServerShared> server_;
  tcp::socket socket_;
  asio::any_io_executor executor_;
  const IpAddress peer_;
  // The first bytes may still be a PROXY header (only from a trusted proxy, only at first).
  bool proxyHeaderPending_;
  // The client a PROXY header named; none without one, or when it named none.
  std::optional<IpAddress> proxyClient_;
  // The place this connection takes among its address's; none only while a PROXY header may
  // still come.
  std::optional<ConnectionsPerAddress::Claim> claim_;
  // Bounds the step under way (head, body, write, linger): closes the socket when it passes.
  asio::steady_timer deadline_;
  uint64_t deadlineGeneration_ = 0;
  // The answer deadline while answering; the heartbeat while streaming.
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;

  State state_ = State::WaitingForHead;
  std::optional<HeadWaitingList::Ticket> ticket_;
  uint64_t waits_ = 0;  // counts the waits for a head
  std::optional<http::request_parser<http::empty_body>> headParser_;
  std::optional<http::request_parser<http::string_body>> bodyParser_;
  HttpRequestHead head_;
  RequestLimits limits_;
  // The whole body must be read by then; which of the body's limits the deadline armed now
  // stands for, and which one passed.
  enum class BodyLimit { Pause, Whole };
  std::chrono::steady_clock::time_point bodyDue_;
  BodyLimit bodyWatch_ = BodyLimit::Pause;
  std::optional<BodyLimit> bodyLate_;
  bool keepAlive_ = false;
  bool closeAfterAnswer_ = false;
  uint64_t exchange_ = 0;

  std::optional<http::response<http::buffer_body>> out_;
  std::optional<http::response_serializer<http::buffer_body>> serializer_;
  std::shared_ptr<const std::string> body_;
  std::ifstream file_;
  uint64_t fileLeft_ = 0;
  std::string chunk_;

  std::shared_ptr<StreamState> stream_;
  bool streamWriting_ = false;
  bool streamEnding_ = false;
  std::array<char, 1024> scratch_{};
  size_t lingered_ = 0;
};

}  // namespace platform::net::detail
