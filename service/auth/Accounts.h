#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/runtime/Result.h"
#include "service/auth/RevocationList.h"
#include "service/pg/PgConnection.h"

namespace service::auth {

// Anonymous accounts, as the hosted sign-in service keeps them: an id (localId) and a session
// whose refresh token gets new ID tokens for it. A refresh token works once: each refresh
// answers the token that replaces it. Only SHA-256 hashes of tokens reach the database.
// Functions here run on the caller's thread with the caller's connection, outside any
// transaction of the caller's; on failure nothing is changed.

struct NewAccount {
  std::string localId;       // 28 letters and digits
  std::string refreshToken;  // shown once, to the device that signed up
};

platform::Result<NewAccount, pg::PgError> createAnonymousAccount(pg::PgConnection& connection);

struct Refresh {
  enum class Outcome {
    rotated,  // the token was the session's last: `refreshToken` replaces it
    unknown,  // no session has it (never issued, malformed, or its session ended)
    expired,  // its session issued it longer than the lifetime ago
    reused,   // it was replaced already: every session of the account has now ended, and the
              // account is revoked (`revocation`), so that its ID tokens are refused too
  };
  Outcome outcome = Outcome::unknown;
  std::string localId;       // rotated, reused
  std::string refreshToken;  // rotated
  Revocation revocation;     // reused
};

// Exchanges `presented` for its replacement, if its session issued it within `lifetime`. Two
// exchanges of one token at once: one is `rotated`, the other `reused` (it waits for the
// first's row lock, then finds the token replaced).
platform::Result<Refresh, pg::PgError> refreshSession(pg::PgConnection& connection, std::string_view presented,
                                                      std::chrono::seconds lifetime);

// Refresh tokens longer than this are refused unread.
inline constexpr size_t kMaxRefreshTokenLength = 256;

}  // namespace service::auth
