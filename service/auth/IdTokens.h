#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace service::auth {

// The ID tokens the service hands to devices: JSON Web Tokens signed with HMAC-SHA256 by the
// service's secret (one secret for every process on one database), carrying the account's id
// ("sub", "user_id"), when they were issued ("iat") and when they expire ("exp", an hour
// later). Immutable; any thread.
class IdTokens {
 public:
  static constexpr int64_t kLifetimeSeconds = 3600;
  // Seconds since 1970 (UTC), the clock tokens are issued and checked by.
  using Clock = std::function<int64_t()>;

  // `secret` is never written anywhere by this class.
  explicit IdTokens(std::string secret, Clock now = systemClock());

  std::string issue(const std::string& uid) const;

  enum class Verdict { valid, malformed, forged, expired };
  struct Check {
    Verdict verdict = Verdict::malformed;
    std::string uid;  // when valid
    // When valid: when it expires ("exp"), in seconds since 1970.
    int64_t expiresAt = 0;
  };
  Check check(std::string_view token) const;

  static Clock systemClock();

 private:
  std::string secret_;
  Clock now_;
};

}  // namespace service::auth
