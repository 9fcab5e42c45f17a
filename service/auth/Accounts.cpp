#include "service/auth/Accounts.h"

#include <optional>

#include "service/auth/Crypto.h"
#include "service/auth/Revocations.h"
#include "service/pg/PgTransaction.h"

namespace service::auth {

using pg::PgConnection;
using pg::PgError;

namespace {

std::string newLocalId() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string id;
  // 62 letters: bytes of 248 and above are dropped, so every letter is equally likely.
  while (id.size() < 28) {
    for (unsigned char c : randomBytes(32)) {
      if (c < 248 && id.size() < 28) id += kLetters[c % 62];
    }
  }
  return id;
}

// A refresh token is SESSION.SECRET, both base64url: SESSION names the session (only its hash is
// kept), SECRET changes with every refresh. A token made before sessions had no '.' and is a
// session of its own; its replacement keeps it as SESSION.
std::string newToken(std::string_view session) { return std::string(session) + "." + base64url(randomBytes(32)); }

// The SESSION part of `token`; none when it is no token of ours.
std::optional<std::string_view> sessionOf(std::string_view token) {
  if (token.empty() || token.size() > kMaxRefreshTokenLength) return std::nullopt;
  size_t dots = 0;
  for (char c : token) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (c == '.') ++dots;
    else if (!letter) return std::nullopt;
  }
  if (dots > 1) return std::nullopt;
  const std::string_view session = token.substr(0, token.find('.'));
  if (session.empty()) return std::nullopt;
  return session;
}

}  // namespace

platform::Result<NewAccount, PgError> createAnonymousAccount(PgConnection& connection) {
  const std::string session = base64url(randomBytes(16));
  NewAccount account{newLocalId(), newToken(session)};
  auto stored = connection.exec(
      "WITH made AS (INSERT INTO accounts (local_id) VALUES ($1) RETURNING local_id)"
      " INSERT INTO refresh_sessions (session_hash, local_id, token_hash) SELECT $2::bytea, local_id, $3::bytea FROM made",
      {account.localId, PgConnection::byteaParam(sha256(session)), PgConnection::byteaParam(sha256(account.refreshToken))});
  if (!stored.ok()) return stored.error();
  return account;
}

platform::Result<Refresh, PgError> refreshSession(PgConnection& connection, std::string_view presented,
                                                  std::chrono::seconds lifetime) {
  const auto session = sessionOf(presented);
  if (!session) return Refresh{};
  pg::PgTransaction transaction(connection);
  if (auto begun = transaction.begin(); !begun.ok()) return begun.error();
  auto found = connection.exec(
      "SELECT local_id, token_hash, issued_at > now() - $2::bigint * interval '1 second' FROM refresh_sessions"
      " WHERE session_hash = $1::bytea FOR UPDATE",
      {PgConnection::byteaParam(sha256(*session)), std::to_string(lifetime.count())});
  if (!found.ok()) return found.error();
  if (found.rows() == 0) return Refresh{};
  Refresh refresh;
  refresh.localId = std::string(found.text(0, 0));
  if (found.text(0, 2) != "t") {
    refresh.outcome = Refresh::Outcome::expired;
    return refresh;
  }
  if (!constantTimeEqual(found.bytes(0, 1), sha256(presented))) {
    auto revoked = revokeAccount(connection, refresh.localId);
    if (!revoked.ok()) return revoked.failure();
    if (auto committed = transaction.commit(); !committed.ok()) return committed.error();
    refresh.outcome = Refresh::Outcome::reused;
    refresh.revocation = revoked.value();
    return refresh;
  }
  refresh.refreshToken = newToken(*session);
  auto rotated =
      connection.exec("UPDATE refresh_sessions SET token_hash = $2::bytea, issued_at = now() WHERE session_hash = $1::bytea",
                      {PgConnection::byteaParam(sha256(*session)), PgConnection::byteaParam(sha256(refresh.refreshToken))});
  if (!rotated.ok()) return rotated.error();
  if (auto committed = transaction.commit(); !committed.ok()) return committed.error();
  refresh.outcome = Refresh::Outcome::rotated;
  return refresh;
}

}  // namespace service::auth
