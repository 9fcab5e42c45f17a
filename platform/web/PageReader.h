#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/Result.h"
#include "platform/runtime/TaskQueue.h"

namespace platform::web {

// Limits every read keeps, so that an address typed by a user or found in a page cannot make
// the program read forever, fill its memory or leave the web.
struct ReadLimits {
  // A body longer than this (after any content decoding) fails the read.
  size_t maxBodyBytes = 8 * 1024 * 1024;
  // Redirects followed before the read fails; each must lead to http or https again.
  long maxRedirects = 10;
  // The whole read, from the start of the connection to the last byte of the body, fails once
  // it has taken this long, however steadily bytes arrive.
  std::chrono::milliseconds totalTimeout = std::chrono::seconds(30);
  // The connection phase (name lookup, connect, TLS handshake) fails once it has taken this
  // long; it counts toward totalTimeout too.
  std::chrono::milliseconds connectTimeout = std::chrono::seconds(10);
  // A connection that delivers nothing for this long fails the read.
  std::chrono::seconds idleTimeout{60};
};

// Why a read failed.
struct ReadFailure {
  enum class Kind {
    NotAnAddress,      // the text is no address (by Url::parse)
    RefusedScheme,     // not http or https, at first or after a redirect
    ConnectionFailed,  // no connection, a refused or broken one, a TLS failure, a reply that is no HTTP
    TooManyRedirects,  // more than ReadLimits::maxRedirects
    Status,            // the final status is not 2xx; see `status`
    TooLarge,          // the body is longer than ReadLimits::maxBodyBytes
    TimedOut,          // a deadline of ReadLimits passed
  };
  Kind kind = Kind::ConnectionFailed;
  long status = 0;      // the final HTTP status, for Kind::Status; 0 otherwise
  std::string message;  // why, in words fit for a log line
  // For Kind::Status: how long the server asked to wait before asking again (its Retry-After,
  // in seconds or as a date), when it said so.
  std::optional<std::chrono::seconds> retryAfter;
};

// A plain read of the whole body at an address: no extra headers, no authentication. A read
// holds no thread while it waits: the reader drives its reads itself and answers each once it
// is done. Implementations are thread-safe: any number of threads may start reads at once.
class PageReader {
 public:
  using Answer = Result<std::string, ReadFailure>;
  using Completion = std::function<void(Answer)>;

  virtual ~PageReader() = default;

  // Starts reading `address` and returns at once. The answer is the body when the address is
  // http or https (by Url::parse), the transfer completes within the limits and the final
  // status is 2xx; otherwise a failure saying why. `completion` is called exactly once, never
  // inside this call, on a thread of the reader's own that drives other reads too: it must
  // return quickly, so real work belongs on a queue (readOn). A reader destroyed with reads
  // unanswered answers them at once with ConnectionFailed.
  virtual void startRead(const std::string& address, Completion completion) = 0;

  // startRead, with `completion` run as a task of `queue` (kept alive until then).
  void readOn(const std::string& address, std::shared_ptr<TaskQueue> queue, Completion completion);

  // startRead, waiting for the answer: blocks the calling thread for the whole read. Never
  // call it on the main thread, nor inside a completion.
  Answer read(const std::string& address);

  // The platform's default reader (libcurl with the default ReadLimits and no bound on the
  // reads in flight), created on first use and kept for the life of the process.
  static std::shared_ptr<PageReader> platformDefault();
};

}  // namespace platform::web
