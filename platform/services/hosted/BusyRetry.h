#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/runtime/Clock.h"
#include "platform/services/hosted/HttpTransport.h"

namespace platform::services {

// One operation's allowance for the service's "too many requests" (429): at most one more try,
// made after the wait the answer's Retry-After asks for, and only when that wait leaves time
// within the operation's total limit. An operation that meets a 429 without a readable
// Retry-After, a second 429, or a wait longer than the time it has left fails with that answer.
// Measured on the main queue's monotonic clock from the moment the allowance is made (the
// start of the operation). Main thread.
class BusyRetry {
 public:
  explicit BusyRetry(std::chrono::milliseconds limit);

  // For an answer: the wait before the one more try when it is a 429 that may be tried once
  // more (the allowance is then spent); none when the answer is to be taken as it is.
  std::optional<Seconds> waitBeforeRetry(const HttpAnswer& answer);
  // What is left of the operation's limit now (0 when it has run out).
  std::chrono::milliseconds remaining() const;

 private:
  MonotonicTime deadline_;
  bool spent_ = false;
};

// Sends `call` under `allowance`: a 429 it may try once more is waited out (on the main
// queue's clock) and sent again with what is left of the operation's limit as its own total
// limit; any other answer completes the call. The wait is written to the debug log (without
// the address, which may carry tokens). `completion` runs exactly once, on the main queue; a
// transport gone during the wait completes it with a failure. Main thread.
void sendWithBusyRetry(const std::shared_ptr<HttpTransport>& transport, HttpCall call, std::shared_ptr<BusyRetry> allowance,
                       std::function<void(HttpAnswer)> completion);

}  // namespace platform::services
