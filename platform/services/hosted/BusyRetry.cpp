#include "platform/services/hosted/BusyRetry.h"

#include <cmath>

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/services/hosted/RetryAfter.h"

namespace platform::services {

BusyRetry::BusyRetry(std::chrono::milliseconds limit)
    : deadline_(MainQueue::shared().monotonicNow() + std::chrono::duration_cast<Seconds>(limit)) {}

std::optional<Seconds> BusyRetry::waitBeforeRetry(const HttpAnswer& answer) {
  if (spent_ || !answer.failure.empty() || answer.status != 429) return std::nullopt;
  spent_ = true;
  const auto wait = retryAfterSeconds(answer.retryAfter, MainQueue::shared().now());
  if (!wait) return std::nullopt;
  const Seconds left = deadline_ - MainQueue::shared().monotonicNow();
  if (Seconds(*wait) >= left) return std::nullopt;
  return Seconds(*wait);
}

std::chrono::milliseconds BusyRetry::remaining() const {
  const Seconds left = deadline_ - MainQueue::shared().monotonicNow();
  if (left <= Seconds(0)) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<int64_t>(std::floor(left.count() * 1000)));
}

void sendWithBusyRetry(const std::shared_ptr<HttpTransport>& transport, HttpCall call, std::shared_ptr<BusyRetry> allowance,
                       std::function<void(HttpAnswer)> completion) {
  std::weak_ptr<HttpTransport> weakTransport = transport;
  auto retry = std::make_shared<HttpCall>(call);
  transport->send(std::move(call), [weakTransport, retry, allowance = std::move(allowance),
                                    completion = std::move(completion)](HttpAnswer answer) mutable {
    const auto wait = allowance->waitBeforeRetry(answer);
    if (!wait) {
      completion(std::move(answer));
      return;
    }
    DebugLog::write("Hosted call: the service is busy; trying once more in", wait->count(), "seconds");
    MainQueue::shared().postAfter(
        wait->count(), [weakTransport, retry, allowance, completion = std::move(completion)]() mutable {
          auto transport = weakTransport.lock();
          const auto left = allowance->remaining();
          if (!transport || left <= std::chrono::milliseconds(0)) {
            HttpAnswer failed;
            failed.failure = transport ? "the time limit ran out" : "the hosted services were closed";
            completion(std::move(failed));
            return;
          }
          retry->timeout = left;
          transport->send(std::move(*retry), std::move(completion));
        });
  });
}

}  // namespace platform::services
