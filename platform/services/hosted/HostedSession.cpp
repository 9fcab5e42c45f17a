#include "platform/services/hosted/HostedSession.h"

#include "platform/json/JsonValue.h"
#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/services/hosted/BusyRetry.h"

namespace platform::services {
namespace {

double now() { return MainQueue::shared().now(); }

// A refresh the service refused for the token itself (not for being unreachable or busy):
// the account must be made anew.
bool refreshRefused(const HttpAnswer& answer) {
  return answer.failure.empty() &&
         (answer.status == 400 || answer.status == 401 || answer.status == 403 || answer.status == 404);
}

}  // namespace

HostedSession::HostedSession(HostedSettings settings, std::shared_ptr<HttpTransport> transport,
                             std::shared_ptr<KeyStore> keyStore)
    : settings_(std::move(settings)), transport_(std::move(transport)), keyStore_(std::move(keyStore)) {}

HostedSession::~HostedSession() {
  for (auto& completion : waiting_) {
    MainQueue::shared().post(
        [completion = std::move(completion)] { completion(ServiceError{"the hosted services were closed"}); });
  }
}

void HostedSession::loadKept() {
  if (loaded_) return;
  loaded_ = true;
  if (!keyStore_) return;
  const auto text = keyStore_->read(kKeyStoreItem);
  if (!text) return;
  const auto parsed = json::parse(*text);
  if (!parsed.ok()) return;
  const json::Value& value = parsed.value();
  // Tokens of another service are of no use here.
  const std::string* service = value.findString("service");
  if (!service || *service != settings_.databaseUrl) return;
  if (const std::string* id = value.findString("idToken")) kept_.idToken = *id;
  if (const std::string* refresh = value.findString("refreshToken")) kept_.refreshToken = *refresh;
  if (const std::string* user = value.findString("userId")) kept_.userId = *user;
  if (const json::Value* expires = value.find("expiresAt"); expires && expires->exactDouble()) {
    kept_.expiresAt = *expires->exactDouble();
  }
}

void HostedSession::keep() {
  if (!keyStore_) return;
  const json::Value value = json::Value::object({
      {"service", json::Value::string(settings_.databaseUrl)},
      {"idToken", json::Value::string(kept_.idToken)},
      {"refreshToken", json::Value::string(kept_.refreshToken)},
      {"expiresAt", json::Value::number(kept_.expiresAt)},
      {"userId", json::Value::string(kept_.userId)},
  });
  if (!keyStore_->write(kKeyStoreItem, json::serialize(value).value_or("{}"))) {
    DebugLog::write("Hosted sign-in: the key store could not keep the account; it lasts until the application ends");
  }
}

bool HostedSession::tokenFresh() const { return !kept_.idToken.empty() && kept_.expiresAt - kRefreshMargin > now(); }

void HostedSession::signIn(Completion completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  loadKept();
  waiting_.push_back(std::move(completion));
  startRoundTrip();
}

void HostedSession::withToken(TokenCompletion completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  loadKept();
  if (tokenFresh()) {
    MainQueue::shared().post([completion = std::move(completion), token = kept_.idToken]() mutable {
      completion(std::move(token), std::nullopt);
    });
    return;
  }
  waiting_.push_back([weak = weak_from_this(), completion = std::move(completion)](std::optional<ServiceError> error) {
    auto self = weak.lock();
    if (!error && self && !self->kept_.idToken.empty()) {
      completion(self->kept_.idToken, std::nullopt);
    } else {
      completion(std::nullopt, error ? *error : ServiceError{"not signed in"});
    }
  });
  startRoundTrip();
}

bool HostedSession::isFresh(const std::string& idToken) const {
  PLATFORM_CHECK_MAIN_THREAD();
  return idToken == kept_.idToken && tokenFresh();
}

void HostedSession::tokenRefused(const std::string& idToken) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (kept_.idToken == idToken) kept_.idToken.clear();
}

void HostedSession::startRoundTrip() {
  if (inFlight_) return;
  inFlight_ = true;
  if (kept_.refreshToken.empty()) {
    signUp();
    return;
  }
  sendWithBusyRetry(transport_, rest::refresh(settings_, kept_.refreshToken),
                    std::make_shared<BusyRetry>(settings_.requestTimeout), bindWeak(&HostedSession::refreshAnswered, this));
}

void HostedSession::refreshAnswered(HttpAnswer answer) {
  if (answer.ok()) {
    if (auto tokens = rest::signInAnswer(answer.body)) {
      // The service may rotate the refresh token with every refresh and refuse the one it
      // replaced: the new one is kept before anyone gets the new ID token.
      kept_ = {tokens->idToken, tokens->refreshToken, now() + tokens->expiresInSeconds,
               tokens->userId.empty() ? kept_.userId : tokens->userId};
      keep();
      finish(std::nullopt);
      return;
    }
  }
  if (refreshRefused(answer)) {
    DebugLog::write("Hosted sign-in: the refresh was refused; signing in anew:", answer.describe());
    kept_ = {};
    signUp();
    return;
  }
  finish(ServiceError{"sign-in failed: " + (answer.ok() ? std::string("the answer holds no tokens") : answer.describe())});
}

void HostedSession::signUp() {
  sendWithBusyRetry(transport_, rest::signUp(settings_), std::make_shared<BusyRetry>(settings_.requestTimeout),
                    bindWeak(&HostedSession::signUpAnswered, this));
}

void HostedSession::signUpAnswered(HttpAnswer answer) {
  const auto tokens = answer.ok() ? rest::signInAnswer(answer.body) : std::nullopt;
  if (!tokens) {
    finish(ServiceError{"sign-in failed: " + (answer.ok() ? std::string("the answer holds no tokens") : answer.describe())});
    return;
  }
  kept_ = {tokens->idToken, tokens->refreshToken, now() + tokens->expiresInSeconds, tokens->userId};
  keep();
  finish(std::nullopt);
}

void HostedSession::finish(std::optional<ServiceError> error) {
  inFlight_ = false;
  if (!error) userId_ = kept_.userId;
  if (error) DebugLog::write("Hosted sign-in:", error->message);
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& completion : waiting) completion(error);
}

}  // namespace platform::services
