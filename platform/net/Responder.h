#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpResponse.h"

namespace platform::net {

// How an answer sent piece by piece behaves (server-sent events, say). Its pieces go out
// with chunked transfer coding; the connection ends with the stream.
struct StreamOptions {
  int status = 200;
  HttpFields fields;  // Content-Type among them
  // Sent whenever the stream has been quiet for `heartbeatInterval` (an event stream's
  // comment line); empty: nothing is sent.
  std::string heartbeat;
  std::chrono::milliseconds heartbeatInterval{15000};
  // A reader that lets more than this wait to be sent is too slow: the stream ends.
  size_t maxQueuedBytes = 16 * 1024 * 1024;
  // Called exactly once, on a server thread, when the stream has ended for any reason: its
  // reader closed the connection, a write failed or stalled, close(), the server stopped, or
  // the request's connection was gone before the stream began. Must not block.
  std::function<void()> onClosed;
};

// An answer sent piece by piece. Thread-safe: any thread may send and close; the bytes are
// written on a server thread, in the order sent. The server ends the stream the moment its
// reader is gone (the connection closed or reset, a write failed), not at the next write.
class ResponseStream {
 public:
  virtual ~ResponseStream() = default;
  // Queues `bytes`; false (and dropped) when the stream has ended or is ending.
  virtual bool send(std::string bytes) = 0;
  // Ends the stream once what is queued has gone out. Idempotent.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
};

namespace detail {

// The server's side of one request, where its answer goes (the server implements it).
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  virtual void answer(HttpResponse response) = 0;
  virtual std::shared_ptr<ResponseStream> openStream(StreamOptions options) = 0;
};

}  // namespace detail

// The answer to one request. Copies share that one answer: the first send() or stream()
// answers, later calls do nothing. Any thread may answer, now or later; the server writes the
// answer on its own thread. When the last copy is gone without an answer, the server answers
// 500 itself; when no answer comes within the request's answer deadline, 503. Answers given
// after the server stopped, or after the client left, are dropped.
class Responder {
 public:
  explicit Responder(std::shared_ptr<detail::AnswerSink> sink) : sink_(std::move(sink)) {}

  void send(HttpResponse response) const;
  // Answers with a stream: its head now, its pieces as they are sent. Null when the request
  // was answered already; a stream whose connection is already gone is returned closed.
  std::shared_ptr<ResponseStream> stream(StreamOptions options) const;

 private:
  std::shared_ptr<detail::AnswerSink> sink_;
};

}  // namespace platform::net
