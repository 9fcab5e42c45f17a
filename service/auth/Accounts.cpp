#include "service/auth/Accounts.h"

#include "service/auth/Crypto.h"

namespace service::auth {

using pg::PgConnection;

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

}  // namespace

pg::DbResult<NewAccount> createAnonymousAccount(PgConnection& connection) {
  NewAccount account{newLocalId(), base64url(randomBytes(32))};
  auto stored = connection.exec("INSERT INTO accounts (local_id, refresh_hash) VALUES ($1, $2::bytea)",
                                {account.localId, PgConnection::byteaParam(sha256(account.refreshToken))});
  if (!stored.ok()) return stored.error();
  return account;
}

pg::DbResult<std::optional<std::string>> accountForRefreshToken(PgConnection& connection,
                                                               const std::string& refreshToken) {
  if (refreshToken.empty()) return std::optional<std::string>();
  auto found = connection.exec("SELECT local_id FROM accounts WHERE refresh_hash = $1::bytea",
                               {PgConnection::byteaParam(sha256(refreshToken))});
  if (!found.ok()) return found.error();
  if (found.rows() == 0) return std::optional<std::string>();
  return std::optional<std::string>(std::string(found.text(0, 0)));
}

}  // namespace service::auth
