#include "platform/services/hosted/AuthorizedCall.h"

#include "platform/runtime/MainQueue.h"
#include "platform/services/hosted/BusyRetry.h"

namespace platform::services {
namespace {

void attempt(std::weak_ptr<HostedSession> weak, std::function<HttpCall(const std::string&)> make,
             std::shared_ptr<BusyRetry> allowance, std::function<void(HttpAnswer)> completion, bool mayRetry) {
  auto session = weak.lock();
  if (!session) {
    HttpAnswer gone;
    gone.failure = "the hosted services were closed";
    MainQueue::shared().post([completion = std::move(completion), gone]() mutable { completion(gone); });
    return;
  }
  session->withToken([weak, make = std::move(make), allowance = std::move(allowance), completion = std::move(completion),
                      mayRetry](std::optional<std::string> token, std::optional<ServiceError> error) mutable {
    auto session = weak.lock();
    if (!token || !session) {
      HttpAnswer failed;
      failed.failure = error ? error->message : "the hosted services were closed";
      completion(std::move(failed));
      return;
    }
    sendWithBusyRetry(
        session->transport(), make(*token), allowance,
        [weak, make, allowance, completion = std::move(completion), mayRetry, token = *token](HttpAnswer answer) mutable {
          // "Permission denied" is the rules' answer; any other 401 is about the token.
          if (answer.failure.empty() && answer.status == 401 && mayRetry &&
              rest::errorMessage(answer.body) != "Permission denied") {
            if (auto session = weak.lock()) session->tokenRefused(token);
            attempt(weak, std::move(make), std::move(allowance), std::move(completion), false);
            return;
          }
          completion(std::move(answer));
        });
  });
}

}  // namespace

void sendAuthorized(const std::shared_ptr<HostedSession>& session, std::function<HttpCall(const std::string& idToken)> make,
                    std::function<void(HttpAnswer)> completion) {
  attempt(session, std::move(make), std::make_shared<BusyRetry>(session->settings().requestTimeout), std::move(completion),
          true);
}

}  // namespace platform::services
