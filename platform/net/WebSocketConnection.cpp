#include "platform/net/WebSocketConnection.h"
#include "platform/runtime/BindWeak.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

namespace platform::net::detail {

namespace websocket = beast::websocket;

namespace {

// How much of a message one read takes: a message is refused as too long at most this far
// past its limit.
constexpr size_t kReadChunkBytes = 16 * 1024;
// How much of a message too long is read and dropped before the connection closes.
constexpr size_t kDrainBytes = 4 * 1024 * 1024;

}  // namespace

// --- the outgoing queue ------------------------------------------------------------------

bool OutgoingMessages::send(std::string text) {
  {
    std::lock_guard lock(mutex_);
    if (finished_ || closing_) return false;
    if (queuedBytes_ + text.size() > maxQueuedBytes_) {
      overflowed_ = true;
    } else {
      queuedBytes_ += text.size();
      queued_.push_back(std::move(text));
    }
  }
  wake();
  return true;
}

void OutgoingMessages::close() {
  {
    std::lock_guard lock(mutex_);
    if (finished_ || closing_) return;
    closing_ = true;
  }
  wake();
}

bool OutgoingMessages::isOpen() const {
  std::lock_guard lock(mutex_);
  return !finished_ && !closing_;
}

std::optional<std::string> OutgoingMessages::take() {
  std::lock_guard lock(mutex_);
  if (queued_.empty()) return std::nullopt;
  std::string next = std::move(queued_.front());
  queued_.pop_front();
  queuedBytes_ -= next.size();
  return next;
}

bool OutgoingMessages::closing() const {
  std::lock_guard lock(mutex_);
  return closing_;
}

bool OutgoingMessages::overflowed() const {
  std::lock_guard lock(mutex_);
  return overflowed_;
}

void OutgoingMessages::finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  queued_.clear();
  queuedBytes_ = 0;
  // The connection's executor goes with it: a handle kept past the server holds none.
  executor_ = {};
}

void OutgoingMessages::wake() {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  gate_->post(executor_, bindWeak(&WebSocketConnection::pump, connection_));
}

// --- the connection ----------------------------------------------------------------------

WebSocketConnection::WebSocketConnection(tcp::socket socket, std::shared_ptr<ServerShared> server,
                                         std::optional<ConnectionsPerAddress::Claim> claim,
                                         std::shared_ptr<WebSocketHandler> handler, WebSocketOptions options)
    : server_(std::move(server)),
      claim_(std::move(claim)),
      handler_(std::move(handler)),
      options_(std::move(options)),
      executor_(socket.get_executor()),
      ws_(std::move(socket)),
      deadline_(executor_) {}

WebSocketConnection::~WebSocketConnection() {
  if (ended_) return;
  if (outgoing_) outgoing_->finish();
  handler_->closed();
  server_->forget(this);
}

void WebSocketConnection::start(http::request<http::empty_body> request) {
  outgoing_ = std::make_shared<OutgoingMessages>(options_.maxQueuedBytes, server_->gate, executor_, weak_from_this());
  if (server_->stopping) return end();
  ws_.set_option(websocket::stream_base::timeout{options_.handshakeTimeout, options_.idleTimeout, true});
  ws_.set_option(websocket::stream_base::decorator([fields = options_.fields](websocket::response_type& answer) {
    for (const auto& [name, value] : fields.all()) answer.set(name, value);
  }));
  // The limit is kept here, message by message, so that the peer is told why it was refused.
  ws_.read_message_max(0);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->onAccepted(error); });
}

void WebSocketConnection::stop(bool) { end(); }

void WebSocketConnection::onAccepted(beast::error_code error) {
  if (ended_) return;
  if (error) return end();
  open_ = true;
  handler_->opened(outgoing_);
  readMore();
  pump();
}

void WebSocketConnection::readMore() {
  ws_.async_read_some(incoming_, kReadChunkBytes,
                      [self = shared_from_this()](beast::error_code error, size_t got) { self->onRead(error, got); });
}

void WebSocketConnection::onRead(beast::error_code error, size_t) {
  if (ended_ || closeCode_) return;
  if (error) return end();
  if (!droppingMessage_ && !ws_.got_text()) {
    droppingMessage_ = true;
    dropped_ = 0;
  }
  if (!droppingMessage_ && incoming_.size() > options_.maxMessageBytes) {
    tell(413, "a message is at most " + std::to_string(options_.maxMessageBytes) + " bytes");
    droppingMessage_ = true;
    tooLong_ = true;
    dropped_ = 0;
  }
  if (droppingMessage_) {
    dropped_ += incoming_.size();
    incoming_.consume(incoming_.size());
    // The rest of a message too long is read and dropped (up to a bound) so that the peer
    // reads the refusal and the close before the connection ends.
    if (tooLong_ && (ws_.is_message_done() || dropped_ > kDrainBytes)) {
      closeCode_ = websocket::close_code::too_big;
      outgoing_->close();
      // No read is pending from here on, and the queue's wake-up holds the connection only
      // weakly: the refusal's write and the close start now and keep it until they are done.
      return pump();
    }
    if (ws_.is_message_done()) {
      droppingMessage_ = false;
      tell(415, "only text messages are taken");
    }
    return readMore();
  }
  if (ws_.is_message_done()) {
    std::string text = beast::buffers_to_string(incoming_.data());
    incoming_.consume(incoming_.size());
    handler_->received(std::move(text));
    if (ended_) return;
  }
  readMore();
}

void WebSocketConnection::tell(int status, std::string_view reason) {
  std::string text;
  try {
    text = handler_->refusal(status, reason);
  } catch (...) {
    text.clear();
  }
  if (!text.empty()) outgoing_->send(std::move(text));
}

void WebSocketConnection::pump() {
  if (!open_ || ended_ || writeUnderWay_ || closeSent_) return;
  if (outgoing_->overflowed()) return end();
  if (auto next = outgoing_->take()) {
    writing_ = std::move(*next);
    writeUnderWay_ = true;
    armDeadline(server_->options.writeStallLimit);
    ws_.text(true);
    ws_.async_write(asio::buffer(writing_),
                    [self = shared_from_this()](beast::error_code error, size_t) { self->onWritten(error); });
    return;
  }
  if (!outgoing_->closing()) return;
  closeSent_ = true;
  // The close handshake is bounded by the handshake timeout set at the start.
  ws_.async_close(websocket::close_reason(closeCode_.value_or(websocket::close_code::normal)),
                  [self = shared_from_this()](beast::error_code) { self->end(); });
}

void WebSocketConnection::onWritten(beast::error_code error) {
  writeUnderWay_ = false;
  ++deadlineGeneration_;
  deadline_.cancel();
  if (ended_) return;
  if (error) return end();
  std::string().swap(writing_);
  pump();
}

void WebSocketConnection::armDeadline(std::chrono::milliseconds limit) {
  const uint64_t generation = ++deadlineGeneration_;
  deadline_.expires_after(limit);
  deadline_.async_wait([self = shared_from_this(), generation](beast::error_code error) {
    if (error || generation != self->deadlineGeneration_) return;
    self->end();
  });
}

void WebSocketConnection::end() {
  if (ended_) return;
  ended_ = true;
  ++deadlineGeneration_;
  deadline_.cancel();
  beast::error_code ignored;
  auto& socket = ws_.next_layer();
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  claim_.reset();
  outgoing_->finish();
  handler_->closed();
  server_->forget(this);
}

}  // namespace platform::net::detail
