#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "platform/json/JsonValue.h"

namespace testsupport {

// A WebSocket client for tests, on a thread of its own: each step waits at most
// `timeout` (then the connection is closed and the step fails).
class SocketClient {
 public:
  explicit SocketClient(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) : timeout_(timeout) {}

  // Connects to 127.0.0.1:`port` and asks for `target` as a WebSocket, with `host` (default
  // "127.0.0.1:PORT") and, when given, `origin`. The handshake's status: 101 when the socket
  // opened; the refusal's status and body (`refusalBody`) otherwise; 0 when nothing came.
  int open(uint16_t port, const std::string& target, std::optional<std::string> origin = std::nullopt,
           std::optional<std::string> host = std::nullopt) {
    namespace asio = boost::asio;
    boost::beast::error_code error;
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"), port}, error);
    if (error) return 0;
    ws_.set_option(boost::beast::websocket::stream_base::decorator([origin](boost::beast::websocket::request_type& request) {
      if (origin) request.set(boost::beast::http::field::origin, *origin);
    }));
    ws_.read_message_max(0);
    bool done = false;
    ws_.async_handshake(answer_, host.value_or("127.0.0.1:" + std::to_string(port)), target,
                        [&](boost::beast::error_code) { done = true; });
    if (!run(done)) return 0;
    refusalBody = answer_.body();
    return static_cast<int>(answer_.result_int());
  }

  // The next text message, parsed; none when the socket closed or nothing came in time.
  std::optional<platform::json::Value> next() {
    auto text = nextText();
    if (!text) return std::nullopt;
    auto parsed = platform::json::parse(*text);
    if (!parsed.ok()) return std::nullopt;
    return parsed.value();
  }
  std::optional<std::string> nextText() {
    boost::beast::flat_buffer buffer;
    bool done = false;
    boost::beast::error_code failure;
    ws_.async_read(buffer, [&](boost::beast::error_code error, size_t) {
      failure = error;
      done = true;
    });
    if (!run(done) || failure) {
      lastError = failure;
      return std::nullopt;
    }
    return boost::beast::buffers_to_string(buffer.data());
  }

  // Sends one message (text, or binary); whether it went.
  bool send(const std::string& message, bool binary = false) {
    ws_.binary(binary);
    bool done = false;
    boost::beast::error_code failure;
    ws_.async_write(boost::asio::buffer(message), [&](boost::beast::error_code error, size_t) {
      failure = error;
      done = true;
    });
    return run(done) && !failure;
  }

  // The code of the close the server sent (1009: the message was too big); 0 before a close.
  int closeCode() const { return static_cast<int>(ws_.reason().code); }

  std::string refusalBody;
  boost::beast::error_code lastError;

 private:
  bool run(bool& done) {
    io_.restart();
    io_.run_for(timeout_);
    if (done) return true;
    boost::beast::error_code ignored;
    ws_.next_layer().close(ignored);
    io_.restart();
    io_.run();
    return false;
  }

  std::chrono::milliseconds timeout_;
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
  boost::beast::websocket::response_type answer_;
};

}  // namespace testsupport
