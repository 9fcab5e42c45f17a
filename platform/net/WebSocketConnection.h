#pragma once

// The server's inside: a connection that became a WebSocket. Included only by
// HttpConnection.cpp (which hands its socket over) and WebSocketConnection.cpp.

#include <boost/beast/websocket/stream.hpp>
#include <deque>

#include "platform/net/HttpConnection.h"
#include "platform/net/WebSocket.h"

namespace platform::net::detail {

class WebSocketConnection;

// The socket's outgoing queue, shared by the threads that send and the connection that
// writes (the WebSocket the handler holds).
class OutgoingMessages final : public WebSocket {
 public:
  OutgoingMessages(size_t maxQueuedBytes, std::shared_ptr<Gate> gate, asio::any_io_executor executor,
                   std::weak_ptr<WebSocketConnection> connection)
      : maxQueuedBytes_(maxQueuedBytes),
        gate_(std::move(gate)),
        connection_(std::move(connection)),
        executor_(std::move(executor)) {}

  bool send(std::string text) override;
  void close() override;
  bool isOpen() const override;

  // The connection's side, on its strand.
  std::optional<std::string> take();
  bool closing() const;
  bool overflowed() const;
  // Refuses every send from now on.
  void finish();

 private:
  void wake();

  const size_t maxQueuedBytes_;
  const std::shared_ptr<Gate> gate_;
  const std::weak_ptr<WebSocketConnection> connection_;
  mutable std::mutex mutex_;
  asio::any_io_executor executor_;  // none once finished
  std::deque<std::string> queued_;
  size_t queuedBytes_ = 0;
  bool closing_ = false;
  bool finished_ = false;
  bool overflowed_ = false;
};

// One upgraded connection, from the handshake's answer to its close. Everything it does runs
// on its strand; other threads reach it by posting there (through the gate). Its handler is
// told closed() exactly once, whatever ends it.
class WebSocketConnection final : public ServedConnection, public std::enable_shared_from_this<WebSocketConnection> {
 public:
  // `claim` is the connection's place among its client address's, held until it ends.
  WebSocketConnection(tcp::socket socket, std::shared_ptr<ServerShared> server,
                      std::optional<ConnectionsPerAddress::Claim> claim, std::shared_ptr<WebSocketHandler> handler,
                      WebSocketOptions options);
  ~WebSocketConnection() override;

  // Answers the handshake `request` asked for, then reads messages. Once, right after making it.
  void start(http::request<http::empty_body> request);
  // A WebSocket has no answer under way to wait for: it ends at once.
  void stop(bool letAnswerFinish) override;
  const asio::any_io_executor& executor() const override { return executor_; }

  // The outgoing queue changed. On the strand.
  void pump();

 private:
  void onAccepted(beast::error_code error);
  void readMore();
  void onRead(beast::error_code error, size_t got);
  // Tells the peer why a message was refused, in the handler's words (none when it has none).
  void tell(int status, std::string_view reason);
  void onWritten(beast::error_code error);
  void armDeadline(std::chrono::milliseconds limit);
  void end();

  std::shared_ptr<ServerShared> server_;
  std::optional<ConnectionsPerAddress::Claim> claim_;
  const std::shared_ptr<WebSocketHandler> handler_;
  const WebSocketOptions options_;
  asio::any_io_executor executor_;
  beast::websocket::stream<tcp::socket> ws_;
  // Bounds a write under way: the connection ends when it passes.
  asio::steady_timer deadline_;
  uint64_t deadlineGeneration_ = 0;
  beast::flat_buffer incoming_;
  std::shared_ptr<OutgoingMessages> outgoing_;
  std::string writing_;
  bool open_ = false;
  bool writeUnderWay_ = false;
  bool closeSent_ = false;
  bool ended_ = false;
  // The message being read is refused and dropped (binary, or too long: then the connection
  // closes once it has been dropped).
  bool droppingMessage_ = false;
  bool tooLong_ = false;
  size_t dropped_ = 0;
  std::optional<beast::websocket::close_code> closeCode_;
};

}  // namespace platform::net::detail
