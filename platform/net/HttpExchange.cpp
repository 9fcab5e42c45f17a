// The parts of a connection that other threads reach: the answer slot of a request, the
// queue of a streamed answer, and the registry of open connections.
#include <boost/asio/post.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/net/HttpConnection.h"
#include "platform/runtime/BindWeak.h"

namespace platform::net::detail {

// --- what other threads hold -------------------------------------------------------------

bool Gate::post(const asio::any_io_executor& executor, std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (!open_) return false;
  asio::post(executor, std::move(work));
  return true;
}

void Gate::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

// A streamed answer's queue, shared by the threads that send and the connection that writes.
void StreamState::wake() {
  gate_->post(executor_, bindWeak(&HttpConnection::pumpStream, connection_));
}

namespace {

// Ends a stream that the connection never took (the posted work dropped at stop).
struct StreamHandOver {
  StreamHandOver() = default;
  StreamHandOver(const StreamHandOver&) = delete;
  StreamHandOver& operator=(const StreamHandOver&) = delete;
  std::shared_ptr<StreamState> stream;
  ~StreamHandOver() {
    if (stream) stream->finish();
  }
};

// The answer slot of one request: the first answer wins; none at all is a 500.
class ExchangeSink final : public AnswerSink {
 public:
  ExchangeSink(std::weak_ptr<HttpConnection> connection, asio::any_io_executor executor, std::shared_ptr<Gate> gate,
               uint64_t exchange)
      : connection_(std::move(connection)), executor_(std::move(executor)), gate_(std::move(gate)), exchange_(exchange) {}
  ~ExchangeSink() override {
    if (!answered_.exchange(true)) deliver(std::nullopt);
  }

  void answer(HttpResponse response) override {
    if (!answered_.exchange(true)) deliver(std::move(response));
  }

  std::shared_ptr<ResponseStream> openStream(StreamOptions options) override {
    if (answered_.exchange(true)) return nullptr;
    auto stream = std::make_shared<StreamState>(std::move(options), gate_, executor_, connection_);
    auto handOver = std::make_shared<StreamHandOver>();
    handOver->stream = stream;
    gate_->post(executor_, [connection = connection_, exchange = exchange_, handOver] {
      auto taken = std::move(handOver->stream);
      if (auto alive = connection.lock()) {
        alive->beginStream(exchange, std::move(taken));
      } else {
        taken->finish();
      }
    });
    return stream;
  }

 private:
  void deliver(std::optional<HttpResponse> response) {
    gate_->post(executor_, [connection = connection_, exchange = exchange_, response = std::move(response)]() mutable {
      if (auto alive = connection.lock()) alive->deliver(exchange, std::move(response));
    });
  }

  const std::weak_ptr<HttpConnection> connection_;
  const asio::any_io_executor executor_;
  const std::shared_ptr<Gate> gate_;
  const uint64_t exchange_;
  std::atomic<bool> answered_{false};
};

}  // namespace

std::shared_ptr<AnswerSink> makeAnswerSink(std::weak_ptr<HttpConnection> connection, asio::any_io_executor executor,
                                           std::shared_ptr<Gate> gate, uint64_t exchange) {
  return std::make_shared<ExchangeSink>(std::move(connection), std::move(executor), std::move(gate), exchange);
}

// --- streams -----------------------------------------------------------------------------

void HttpConnection::beginStream(uint64_t exchange, std::shared_ptr<StreamState> stream) {
  if (state_ != State::Answering || exchange != exchange_) return stream->finish();
  timer_.cancel();
  state_ = State::Streaming;
  stream_ = std::move(stream);
  closeAfterAnswer_ = true;
  const StreamOptions& options = stream_->options();
  out_.emplace();
  out_->version(11);
  out_->result(static_cast<unsigned>(options.status));
  for (const auto& [name, value] : options.fields.all()) out_->insert(name, value);
  out_->chunked(true);
  out_->keep_alive(false);
  out_->body().data = nullptr;
  out_->body().size = 0;
  out_->body().more = true;
  serializer_.emplace(*out_);
  streamWriting_ = true;
  armDeadline(server_->options.writeStallLimit);
  http::async_write_header(socket_, *serializer_,
                           [self = shared_from_this()](beast::error_code error, size_t) { self->onStreamWritten(error); });
  watchStreamReader();
}

void HttpConnection::pumpStream() {
  if (state_ != State::Streaming || streamWriting_) return;
  if (stream_->overflowed()) return end();
  auto& body = out_->body();
  if (auto next = stream_->take()) {
    chunk_ = std::move(*next);
    body.data = chunk_.data();
    body.size = chunk_.size();
    body.more = true;
  } else if (stream_->closing()) {
    body.data = nullptr;
    body.size = 0;
    body.more = false;
    streamEnding_ = true;
  } else {
    return;
  }
  streamWriting_ = true;
  armDeadline(server_->options.writeStallLimit);
  http::async_write(socket_, *serializer_,
                    [self = shared_from_this()](beast::error_code error, size_t) { self->onStreamWritten(error); });
}

void HttpConnection::onStreamWritten(beast::error_code error) {
  streamWriting_ = false;
  disarmDeadline();
  if (state_ != State::Streaming) return;
  if (error == http::error::need_buffer) error = {};
  if (error || streamEnding_) return end();
  armHeartbeat();
  pumpStream();
}

void HttpConnection::watchStreamReader() {
  // A stream's reader sends nothing more: whatever ends this read (the connection closed or
  // reset) means the reader has gone. Bytes it does send are dropped.
  socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code error, size_t) {
    if (self->state_ != State::Streaming) return;
    if (error) return self->end();
    self->watchStreamReader();
  });
}

void HttpConnection::armHeartbeat() {
  const StreamOptions& options = stream_->options();
  if (options.heartbeat.empty()) return;
  timer_.expires_after(options.heartbeatInterval);
  timer_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || self->state_ != State::Streaming || self->streamWriting_) return;
    if (self->stream_->idle()) self->stream_->queueHeartbeat();
    self->pumpStream();
  });
}

// --- what the connections share ----------------------------------------------------------

void ServerShared::enroll(ServedConnection* connection, std::weak_ptr<ServedConnection> handle) {
  std::lock_guard lock(mutex);
  connections.emplace(connection, std::move(handle));
}

void ServerShared::forget(ServedConnection* connection) {
  {
    std::lock_guard lock(mutex);
    connections.erase(connection);
  }
  changed.notify_all();
}

size_t ServerShared::openConnections() {
  std::lock_guard lock(mutex);
  return connections.size();
}

std::vector<std::shared_ptr<ServedConnection>> ServerShared::snapshot() {
  std::vector<std::shared_ptr<ServedConnection>> open;
  std::lock_guard lock(mutex);
  for (const auto& [pointer, handle] : connections) {
    if (auto alive = handle.lock()) open.push_back(std::move(alive));
  }
  return open;
}

bool ServerShared::waitUntilNoneOpen(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex);
  return changed.wait_for(lock, timeout, [&] { return connections.empty(); });
}

}  // namespace platform::net::detail
