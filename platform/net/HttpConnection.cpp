#include "platform/net/HttpConnection.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <limits>

#include "platform/net/ForwardedFor.h"
#include "platform/net/PercentDecoding.h"
#include "platform/net/ProxyProtocol.h"
#include "platform/net/WebSocketConnection.h"
#include "platform/runtime/BindWeak.h"

namespace platform::net::detail {
namespace {

constexpr uint64_t kFileChunkBytes = 64 * 1024;
constexpr size_t kHeadReadBytes = 4096;
// What a request line holds besides its address: "OPTIONS " and " HTTP/1.1", with room.
constexpr size_t kRequestLineExtra = 32;
// After an answer that closes the connection, what the client still sends is read and
// dropped for this long (or this much), so that it reads the answer before a reset.
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr size_t kLingerBytes = 4 * 1024 * 1024;
// How long an answer may take to write while the server stops.
constexpr std::chrono::milliseconds kStoppingWriteLimit{1000};

// "256 KiB", "8 KiB", "512 MiB", "1000 bytes".
std::string sizeText(uint64_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// "300 ms", "30 s".
std::string durationText(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

// Whether `error` says the request broke HTTP's rules (rather than that the connection ended).
bool isMalformed(const beast::error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_target).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

// The service's refusal; a plain one should the service fail to make it.
HttpResponse refusalFrom(HttpService& service, int status, const std::string& reason) {
  try {
    return service.refusal(status, reason);
  } catch (...) {
    return HttpResponse::withBody(status, reason + "\n", "text/plain; charset=utf-8");
  }
}

}  // namespace
// --- the connection ----------------------------------------------------------------------

HttpConnection::HttpConnection(tcp::socket socket, std::shared_ptr<ServerShared> server, IpAddress peer,
                               std::optional<ConnectionsPerAddress::Claim> claim)
    : server_(std::move(server)),
      socket_(std::move(socket)),
      executor_(socket_.get_executor()),
      peer_(peer),
      proxyHeaderPending_(!claim),
      claim_(std::move(claim)),
      deadline_(executor_),
      timer_(executor_) {}

HttpConnection::~HttpConnection() {
  if (state_ == State::Closed) return;
  leaveWaitingList();
  if (stream_) stream_->finish();
  server_->forget(this);
}

void HttpConnection::start() {
  asio::post(executor_, [self = shared_from_this()] { self->waitForHead(); });
}

void HttpConnection::stop(bool letAnswerFinish) {
  switch (state_) {
    case State::Answering:
      if (!letAnswerFinish) refuse(503, "the server is stopping");
      return;
    case State::Writing:
      if (!letAnswerFinish) end();
      return;
    case State::WaitingForHead:
    case State::ReadingBody:
    case State::Streaming:
    case State::Lingering: end(); return;
    case State::Closed: return;
  }
}

void HttpConnection::waitForHead() {
  if (state_ == State::Closed) return;
  if (server_->stopping) return end();
  state_ = State::WaitingForHead;
  head_ = {};
  limits_ = {};
  headParser_.emplace();
  // The body's limit is the service's to set once it has seen the head. (No limit at all,
  // boost::none, would refuse every body: Beast compares the length with the empty limit.)
  headParser_->body_limit(std::numeric_limits<uint64_t>::max());
  const uint64_t wait = ++waits_;
  ticket_ = server_->waiting.enter([connection = weak_from_this(), executor = executor_, gate = server_->gate, wait] {
    gate->post(executor, bindWeak(
                             [wait](HttpConnection& alive) {
                               // Only the wait it was pushed out of: the connection may have had its head since.
                               if (alive.state_ == State::WaitingForHead && alive.waits_ == wait) alive.end();
                             },
                             connection));
  });
  armDeadline(server_->options.headDeadline);
  // A request sent right behind the last one may be here already.
  if (buffer_.size() > 0 && takeHead()) return;
  readHead();
}

void HttpConnection::readHead() {
  socket_.async_read_some(buffer_.prepare(kHeadReadBytes), [self = shared_from_this()](beast::error_code error, size_t got) {
    if (self->state_ != State::WaitingForHead) return;
    if (error) return self->end();
    self->buffer_.commit(got);
    if (!self->takeHead()) self->readHead();
  });
}

bool HttpConnection::takeHead() {
  if (proxyHeaderPending_) {
    switch (takeProxyHeader()) {
      case ProxyStep::NeedMore: return false;
      case ProxyStep::Ended: return true;
      case ProxyStep::Taken: break;
    }
  }
  const auto& options = server_->options;
  const auto data = buffer_.data();
  const std::string_view text(static_cast<const char*>(data.data()), data.size());
  // The request line is method, address and version: past the address's limit and a little
  // more, the address is too long whatever follows.
  const size_t lineEnd = text.find("\r\n");
  if ((lineEnd == std::string_view::npos ? text.size() : lineEnd) > options.maxTargetBytes + kRequestLineExtra) {
    stopWaiting();
    refuse(414, "the request's address is longer than " + sizeText(options.maxTargetBytes));
    return true;
  }
  const size_t headEnd = text.find("\r\n\r\n");
  if ((headEnd == std::string_view::npos ? text.size() : headEnd + 4) > options.maxHeadBytes) {
    stopWaiting();
    refuse(431, "the request's head is larger than " + sizeText(options.maxHeadBytes));
    return true;
  }
  if (headEnd == std::string_view::npos) return false;
  beast::error_code error;
  buffer_.consume(headParser_->put(asio::buffer(data.data(), headEnd + 4), error));
  if (!error && !headParser_->is_header_done()) error = http::error::need_more;
  onHead(error);
  return true;
}

HttpConnection::ProxyStep HttpConnection::takeProxyHeader() {
  const auto data = buffer_.data();
  const auto read = readProxyHeader(std::string_view(static_cast<const char*>(data.data()), data.size()));
  switch (read.status) {
    case ProxyHeaderRead::Status::Incomplete: return ProxyStep::NeedMore;
    case ProxyHeaderRead::Status::Malformed: end(); return ProxyStep::Ended;
    case ProxyHeaderRead::Status::Complete:
      buffer_.consume(read.header.length);
      proxyClient_ = read.header.client;
      break;
    case ProxyHeaderRead::Status::Absent: break;
  }
  proxyHeaderPending_ = false;
  const std::string client = proxyClient_.value_or(peer_).text();
  if (server_->newConnections.admit(client, ConnectionRatePerAddress::Clock::now())) {
    claim_ = server_->perAddress.claim(client);
  }
  if (!claim_) {
    end();
    return ProxyStep::Ended;
  }
  return ProxyStep::Taken;
}

void HttpConnection::stopWaiting() {
  leaveWaitingList();
  disarmDeadline();
}

void HttpConnection::onHead(beast::error_code error) {
  stopWaiting();
  const auto& options = server_->options;
  if (error) return refuse(400, "the request is malformed: " + error.message());

  const auto& message = headParser_->get();
  head_.target = std::string(message.target());
  if (head_.target.size() > options.maxTargetBytes) {
    return refuse(414, "the request's address is longer than " + sizeText(options.maxTargetBytes));
  }
  head_.method = std::string(message.method_string());
  const size_t question = head_.target.find('?');
  auto path = percentDecode(std::string_view(head_.target).substr(0, question));
  if (!path) return refuse(400, "the request's address has a broken percent escape");
  head_.path = std::move(*path);
  if (question != std::string::npos) head_.query = head_.target.substr(question + 1);
  for (const auto& field : message) head_.fields.add(std::string(field.name_string()), std::string(field.value()));
  head_.peerAddress = peer_.text();
  head_.clientAddress = forwardedClient(head_.fields, proxyClient_.value_or(peer_), server_->trustedProxies).text();
  if (const auto length = headParser_->content_length()) head_.contentLength = *length;
  head_.chunked = headParser_->chunked();
  keepAlive_ = headParser_->keep_alive();
  head_.webSocketUpgrade = beast::websocket::is_upgrade(message);

  std::optional<HeadVerdict> verdict;
  try {
    verdict = server_->service.inspect(head_);
  } catch (...) {
    return refuse(500, "the server failed to answer");
  }
  if (verdict->refusal) {
    // A body announced and never read cannot be told from the next request.
    verdict->refusal->closeConnection |= head_.hasBody();
    return writeResponse(std::move(*verdict->refusal));
  }
  if (verdict->webSocket) return upgrade(std::move(*verdict));
  limits_ = verdict->limits;
  if (head_.contentLength.value_or(0) > limits_.maxBodyBytes) {
    return refuse(413, "the request's body is larger than " + sizeText(limits_.maxBodyBytes));
  }
  if (!head_.hasBody()) {
    headParser_.reset();
    return dispatch(HttpRequest{std::move(head_), {}});
  }
  bodyParser_.emplace(std::move(*headParser_));
  headParser_.reset();
  bodyParser_->body_limit(limits_.maxBodyBytes);
  state_ = State::ReadingBody;
  bodyDue_ = std::chrono::steady_clock::now() + options.bodyDeadline;
  bodyLate_.reset();
  const auto expect = head_.fields.first("Expect");
  if (!expect || !equalsIgnoringCase(*expect, "100-continue")) return readBody();
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  armDeadline(std::min(options.writeStallLimit, options.bodyDeadline));
  asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                    [self = shared_from_this()](beast::error_code written, size_t) {
                      self->disarmDeadline();
                      if (self->state_ != State::ReadingBody) return;
                      if (written) return self->end();
                      self->readBody();
                    });
}

void HttpConnection::readBody() {
  const auto& options = server_->options;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bodyDue_ - std::chrono::steady_clock::now());
  // Whichever passes first: the longest pause, or what is left of the whole body's time.
  bodyWatch_ = left <= options.bodyStallLimit ? BodyLimit::Whole : BodyLimit::Pause;
  armDeadline(std::max(std::chrono::milliseconds(0), std::min(left, options.bodyStallLimit)), &HttpConnection::onBodyLate);
  http::async_read_some(socket_, buffer_, *bodyParser_,
                        [self = shared_from_this()](beast::error_code error, size_t) { self->onBody(error); });
}

void HttpConnection::onBodyLate() {
  bodyLate_ = bodyWatch_;
  beast::error_code ignored;
  socket_.cancel(ignored);
  // The cancelled read ends at once; should it not, the connection ends shortly.
  armDeadline(kLingerTime);
}

void HttpConnection::onBody(beast::error_code error) {
  disarmDeadline();
  if (state_ != State::ReadingBody) return;
  if (const auto late = std::exchange(bodyLate_, std::nullopt); late && (error || !bodyParser_->is_done())) {
    const auto& options = server_->options;
    return refuse(408, *late == BodyLimit::Whole
                           ? "the request's body did not arrive within " + durationText(options.bodyDeadline)
                           : "the request's body paused longer than " + durationText(options.bodyStallLimit));
  }
  if (error == http::error::body_limit) {
    return refuse(413, "the request's body is larger than " + sizeText(limits_.maxBodyBytes));
  }
  if (isMalformed(error)) return refuse(400, "the request's body is malformed: " + error.message());
  if (error) return end();
  if (!bodyParser_->is_done()) return readBody();
  std::string body = std::move(bodyParser_->get().body());
  bodyParser_.reset();
  dispatch(HttpRequest{std::move(head_), std::move(body)});
}

void HttpConnection::dispatch(HttpRequest request) {
  state_ = State::Answering;
  const uint64_t exchange = ++exchange_;
  timer_.expires_after(limits_.answerDeadline);
  timer_.async_wait([self = shared_from_this(), exchange](beast::error_code error) {
    if (error || self->state_ != State::Answering || self->exchange_ != exchange) return;
    self->writeResponse(refusalFrom(self->server_->service, 503, "no answer came in time"));
  });
  auto sink = makeAnswerSink(weak_from_this(), executor_, server_->gate, exchange);
  try {
    server_->service.handle(std::move(request), Responder(std::move(sink)));
  } catch (...) {
    deliver(exchange, refusalFrom(server_->service, 500, "the server failed to answer"));
  }
}

void HttpConnection::upgrade(HeadVerdict verdict) {
  // The peer may send frames only once it has the handshake's answer: bytes already here
  // are not a WebSocket client's.
  if (!head_.webSocketUpgrade || head_.hasBody() || buffer_.size() > 0) {
    verdict.webSocket->closed();
    return refuse(400, "the request is not a WebSocket handshake");
  }
  auto request = headParser_->release();
  headParser_.reset();
  state_ = State::Closed;
  ++deadlineGeneration_;
  deadline_.cancel();
  timer_.cancel();
  auto socket = std::make_shared<WebSocketConnection>(std::move(socket_), server_, std::move(claim_),
                                                      std::move(verdict.webSocket), std::move(verdict.webSocketOptions));
  // Enrolled before this one leaves, so that the server never counts the socket as gone.
  server_->enroll(socket.get(), socket);
  server_->forget(this);
  socket->start(std::move(request));
}

void HttpConnection::deliver(uint64_t exchange, std::optional<HttpResponse> response) {
  if (state_ != State::Answering || exchange != exchange_) return;
  if (!response) return writeResponse(refusalFrom(server_->service, 500, "the server gave no answer"));
  writeResponse(std::move(*response));
}

void HttpConnection::refuse(int status, const std::string& reason) {
  HttpResponse response = refusalFrom(server_->service, status, reason);
  response.closeConnection = true;
  writeResponse(std::move(response));
}

void HttpConnection::writeResponse(HttpResponse response) {
  timer_.cancel();
  state_ = State::Writing;
  body_ = std::move(response.body);
  fileLeft_ = 0;
  if (response.file && response.file->length > 0) {
    file_ = std::ifstream(response.file->path, std::ios::binary);
    if (file_) file_.seekg(static_cast<std::streamoff>(response.file->offset));
    if (!file_) {
      file_ = std::ifstream();
      response = refusalFrom(server_->service, 500, "the file could not be read");
      response.closeConnection = true;
      body_ = std::move(response.body);
    } else {
      fileLeft_ = response.file->length;
    }
  }
  closeAfterAnswer_ = response.closeConnection || !keepAlive_ || server_->stopping;

  out_.emplace();
  out_->version(11);
  out_->result(static_cast<unsigned>(response.status));
  for (const auto& [name, value] : response.fields.all()) out_->insert(name, value);
  out_->content_length(fileLeft_ > 0 ? fileLeft_ : (body_ ? body_->size() : 0));
  out_->keep_alive(!closeAfterAnswer_);
  auto& body = out_->body();
  body.data = nullptr;
  body.size = 0;
  body.more = false;
  if (fileLeft_ > 0) {
    if (!fillFileChunk()) return end();
  } else if (body_ && !body_->empty()) {
    // The serializer only reads through this pointer.
    body.data = const_cast<char*>(body_->data());
    body.size = body_->size();
  }
  serializer_.emplace(*out_);
  writeSome();
}

bool HttpConnection::fillFileChunk() {
  const auto size = static_cast<size_t>(std::min(fileLeft_, kFileChunkBytes));
  chunk_.resize(size);
  file_.read(chunk_.data(), static_cast<std::streamsize>(size));
  if (static_cast<size_t>(file_.gcount()) != size) return false;
  fileLeft_ -= size;
  auto& body = out_->body();
  body.data = chunk_.data();
  body.size = size;
  body.more = fileLeft_ > 0;
  return true;
}

void HttpConnection::writeSome() {
  const auto limit = server_->options.writeStallLimit;
  armDeadline(server_->stopping ? std::min(limit, kStoppingWriteLimit) : limit);
  http::async_write(socket_, *serializer_,
                    [self = shared_from_this()](beast::error_code error, size_t) { self->onWritten(error); });
}

void HttpConnection::onWritten(beast::error_code error) {
  disarmDeadline();
  if (state_ != State::Writing) return;
  if (error == http::error::need_buffer) {
    if (!fillFileChunk()) return end();
    return writeSome();
  }
  if (error) return end();
  serializer_.reset();
  out_.reset();
  body_.reset();
  file_ = std::ifstream();
  std::string().swap(chunk_);
  if (!closeAfterAnswer_) return waitForHead();
  if (server_->stopping) return end();
  linger();
}

// --- ending ------------------------------------------------------------------------------

void HttpConnection::linger() {
  state_ = State::Lingering;
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  lingered_ = 0;
  armDeadline(kLingerTime);
  struct Drop {
    std::shared_ptr<HttpConnection> self;
    void operator()(beast::error_code error, size_t got) const {
      if (self->state_ != State::Lingering) return;
      self->lingered_ += got;
      if (error || self->lingered_ > kLingerBytes) return self->end();
      self->socket_.async_read_some(asio::buffer(self->scratch_), Drop{self});
    }
  };
  socket_.async_read_some(asio::buffer(scratch_), Drop{shared_from_this()});
}

void HttpConnection::end() {
  if (state_ == State::Closed) return;
  state_ = State::Closed;
  leaveWaitingList();
  ++deadlineGeneration_;
  deadline_.cancel();
  timer_.cancel();
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  claim_.reset();
  if (stream_) stream_->finish();
  server_->forget(this);
}

void HttpConnection::armDeadline(std::chrono::milliseconds limit, void (HttpConnection::*expired)()) {
  const uint64_t generation = ++deadlineGeneration_;
  deadline_.expires_after(limit);
  deadline_.async_wait([self = shared_from_this(), generation, expired](beast::error_code error) {
    if (error || generation != self->deadlineGeneration_) return;
    ((*self).*expired)();
  });
}

void HttpConnection::disarmDeadline() {
  ++deadlineGeneration_;
  deadline_.cancel();
}

void HttpConnection::leaveWaitingList() {
  if (ticket_) server_->waiting.leave(*ticket_);
  ticket_.reset();
}

}  // namespace platform::net::detail
