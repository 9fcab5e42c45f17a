#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "service/auth/RevocationList.h"

namespace service::auth {

// The ID tokens the service hands to devices: JSON Web Tokens signed with HMAC-SHA256 by the
// service's secret (one secret for every process on one database), carrying the account's id
// ("sub", "user_id"), when they were issued ("iat") and when they expire ("exp", an hour
// later). A token of an account in the revocation list is refused however valid it is
// otherwise. Immutable but for that list, which is thread-safe; any thread.
class IdTokens {
 public:
  static constexpr int64_t kLifetimeSeconds = 3600;
  // Seconds since 1970 (UTC), the clock tokens are issued and checked by.
  using Clock = std::function<int64_t()>;

  // `secret` is never written anywhere by this class. `revocations` is shared with whoever keeps
  // it current (RevocationListener, the routes that revoke).
  explicit IdTokens(std::string secret, Clock now = systemClock(),
                    std::shared_ptr<RevocationList> revocations = std::make_shared<RevocationList>());

  std::string issue(const std::string& uid) const;

  enum class Verdict { valid, malformed, forged, expired, revoked };
  struct Check {
    Verdict verdict = Verdict::malformed;
    std::string uid;  // when valid
    // When valid: when it expires ("exp"), in seconds since 1970.
    int64_t expiresAt = 0;
  };
  Check check(std::string_view token) const;

  static Clock systemClock();

  const std::shared_ptr<RevocationList>& revocations() const { return revocations_; }
  int64_t now() const { return now_(); }

 private:
  std::string secret_;
  Clock now_;
  std::shared_ptr<RevocationList> revocations_;
};

}  // namespace service::auth
