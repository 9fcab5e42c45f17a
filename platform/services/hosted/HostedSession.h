#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/ServiceError.h"
#include "platform/services/hosted/HostedSettings.h"
#include "platform/services/hosted/HttpTransport.h"
#include "platform/services/keystore/KeyStore.h"

namespace platform::services {

// The anonymous account of this installation on the hosted services: its ID token (sent with
// every call) and refresh token, kept in the key store so that the account outlives the
// process. The ID token is refreshed before it expires. Every refresh answer's tokens replace
// the kept ones in the key store before its ID token is handed out, so that a refresh token
// the service rotated is the one the next launch presents. A refresh token the service refuses
// (rotated, revoked, expired, an account removed) gives way to a new anonymous sign-up. A
// sign-up or refresh answered 429 is tried once more after its Retry-After when that fits
// within the request time limit (BusyRetry). Tokens are never written to the debug log.
//
// Main thread only; made with std::make_shared. Completions run exactly once, on the main
// queue. At most one sign-in or refresh is in flight: callers that need a token meanwhile
// wait for it.
class HostedSession : public std::enable_shared_from_this<HostedSession> {
 public:
  using Completion = std::function<void(std::optional<ServiceError> error)>;
  using TokenCompletion = std::function<void(std::optional<std::string> idToken, std::optional<ServiceError> error)>;

  // The key store item that holds the tokens.
  static constexpr const char* kKeyStoreItem = "hosted.session";
  // A token that expires within this many seconds is refreshed before it is used.
  static constexpr double kRefreshMargin = 300;

  HostedSession(HostedSettings settings, std::shared_ptr<HttpTransport> transport, std::shared_ptr<KeyStore> keyStore);
  // Callers still waiting for a sign-in get an error, on the main queue.
  ~HostedSession();

  // One round trip to the service: a refresh of the kept refresh token, or a sign-up when
  // there is none or the service refuses it. An error when the service could not be reached
  // or refused the sign-up.
  void signIn(Completion completion);

  // An ID token valid for a while yet: the one held, or a new one after a refresh (or a
  // sign-in when none is held).
  void withToken(TokenCompletion completion);

  // Whether `idToken` is the one held and valid for a while yet (kRefreshMargin): false for a
  // token since replaced or close to its expiry, which withToken would refresh.
  bool isFresh(const std::string& idToken) const;

  // The service refused `idToken` (401): it is dropped, so that the next withToken refreshes.
  void tokenRefused(const std::string& idToken);

  const HostedSettings& settings() const { return settings_; }
  const std::shared_ptr<HttpTransport>& transport() const { return transport_; }
  // The account's id, once signed in.
  const std::string& userId() const { return userId_; }

 private:
  struct Kept {
    std::string idToken;
    std::string refreshToken;
    double expiresAt = 0;  // seconds since 1970 on the main queue's clock
    std::string userId;
  };

  void loadKept();
  void keep();
  // Starts a refresh (or a sign-up when there is no refresh token) unless one is in flight.
  void startRoundTrip();
  void refreshAnswered(HttpAnswer answer);
  void signUp();
  void signUpAnswered(HttpAnswer answer);
  void finish(std::optional<ServiceError> error);
  bool tokenFresh() const;

  const HostedSettings settings_;
  std::shared_ptr<HttpTransport> transport_;
  std::shared_ptr<KeyStore> keyStore_;
  Kept kept_;
  std::string userId_;
  bool loaded_ = false;
  bool inFlight_ = false;
  std::vector<Completion> waiting_;
};

}  // namespace platform::services
