#pragma once

#include <memory>

#include "platform/services/auth/Authentication.h"
#include "platform/services/hosted/HostedSession.h"

namespace platform::services {

// Anonymous sign-in on the hosted services: every call is a round trip (HostedSession::signIn),
// so the answer always comes from the service.
class HostedAuthentication final : public Authentication {
 public:
  explicit HostedAuthentication(std::shared_ptr<HostedSession> session) : session_(std::move(session)) {}
  void signInAnonymously(std::function<void(std::optional<ServiceError> error)> completion) override {
    session_->signIn(std::move(completion));
  }

 private:
  std::shared_ptr<HostedSession> session_;
};

}  // namespace platform::services
