#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/hosted/RestForms.h"

namespace platform::web {
class CurlTransferLoop;
}

namespace platform::services {

// What a call got back: the status and body, or why there was none.
struct HttpAnswer {
  long status = 0;         // 0 when no answer came
  std::string body;        // decoded (compressed bodies are inflated)
  std::string etag;        // the ETag header, when there was one
  std::string retryAfter;  // the Retry-After header, when there was one
  std::string failure;     // why no answer came (a refused connection, the time limit, a body too long)

  bool ok() const { return failure.empty() && status >= 200 && status <= 299; }
  // In words fit for a log line and a user-facing error: the service's own message, the
  // status, or the failure. Never holds the address (it carries tokens).
  std::string describe() const;
};

// An open push stream; close() ends it (its `ended` callback then still comes, once).
class HttpStream {
 public:
  void close() { closed_ = true; }
  bool closed() const { return closed_; }

 private:
  std::atomic<bool> closed_{false};
};

// The calls of the hosted backend over libcurl: one network thread (a CurlTransferLoop) drives
// every call and stream through one multi handle, so calls share connections (kept and reused,
// HTTP/2 multiplexed where the service offers it) and TLS sessions. TLS peers are verified;
// only http and https are spoken and redirects are not followed (an address with a token is
// never sent elsewhere); compressed answers are asked for and decoded.
//
// Every callback runs on the main queue. Thread-safe; made and destroyed on the main thread.
// Destroying the transport ends what is running; each completion still comes, once, with a
// failure.
class HttpTransport {
 public:
  struct Limits {
    std::chrono::milliseconds total = std::chrono::seconds(30);
    std::chrono::milliseconds connect = std::chrono::seconds(10);
    std::chrono::seconds streamIdle{45};
  };

  explicit HttpTransport(Limits limits);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // Sends `call`; `completion` runs exactly once, on the main queue, never inside this call.
  // A call that takes longer than its own timeout, or else the total limit, fails.
  void send(HttpCall call, std::function<void(HttpAnswer)> completion);

  // Opens a stream that stays open (no total limit; `streamIdle` without a byte ends it).
  // `opened` runs once when a 2xx status has come; `data` with each piece of the body after
  // it; `ended` exactly once when the stream ends for any reason (its answer holds the body of
  // a non-2xx answer). All on the main queue.
  std::shared_ptr<HttpStream> openStream(HttpCall call, std::function<void()> opened,
                                         std::function<void(std::string piece)> data, std::function<void(HttpAnswer)> ended);

  // Bytes received from the network so far, before decoding (bodies and headers). Any thread.
  uint64_t bytesReceived() const { return bytesReceived_.load(); }

 private:
  const Limits limits_;
  std::atomic<uint64_t> bytesReceived_{0};
  std::unique_ptr<web::CurlTransferLoop> loop_;
};

}  // namespace platform::services
