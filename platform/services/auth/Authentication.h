#pragma once

#include <functional>
#include <optional>

#include "platform/services/ServiceError.h"

namespace platform::services {

// Anonymous sign-in. The completion is delivered exactly once, on the main queue; callers look
// only at whether an error is present.
class Authentication {
 public:
  virtual ~Authentication() = default;
  virtual void signInAnonymously(std::function<void(std::optional<ServiceError> error)> completion) = 0;
};

// Local sign-in: succeeds, unless set to fail (a setting, or tests).
class LocalAuthentication final : public Authentication {
 public:
  explicit LocalAuthentication(bool failing = false) : failing_(failing) {}
  void signInAnonymously(std::function<void(std::optional<ServiceError> error)> completion) override;
  void setFailing(bool failing) { failing_ = failing; }
  int signInCount() const { return signIns_; }

 private:
  bool failing_;
  int signIns_ = 0;
};

}  // namespace platform::services
