#include "service/auth/ServiceKeys.h"

#include "service/auth/Crypto.h"
#include "service/pg/PgTransaction.h"

namespace service::auth {

using pg::PgConnection;

namespace {
constexpr const char* kSigningSecret = "id-token-signing";
}

pg::DbResult<std::string> loadSigningSecret(PgConnection& connection) {
  // Made by the server, from its own strong random source (gen_random_uuid(), 122 random bits
  // each), so that the secret never travels in a statement, which a server set to log its
  // statements would write down with its parameters. Three of them hashed: 256 bits.
  auto made = connection.exec(
      "INSERT INTO service_secrets (name, secret) VALUES ($1, sha256(uuid_send(gen_random_uuid()) ||"
      " uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid()))) ON CONFLICT (name) DO NOTHING",
      {kSigningSecret});
  if (!made.ok()) return made.error();
  auto read = connection.exec("SELECT secret FROM service_secrets WHERE name = $1", {kSigningSecret});
  if (!read.ok()) return read.error();
  if (read.rows() != 1) return pg::PgError{pg::PgError::Kind::failed, "", "the signing secret is missing"};
  return read.bytes(0, 0);
}

pg::DbResult<std::string> replaceOperatorToken(PgConnection& connection) {
  const std::string token = hex(randomBytes(32));
  pg::PgTransaction transaction(connection);
  if (auto begun = transaction.begin(); !begun.ok()) return begun.error();
  if (auto removed = connection.exec("DELETE FROM operator_tokens"); !removed.ok()) return removed.error();
  auto kept = connection.exec("INSERT INTO operator_tokens (token_hash) VALUES ($1::bytea)",
                              {PgConnection::byteaParam(sha256(token))});
  if (!kept.ok()) return kept.error();
  if (auto committed = transaction.commit(); !committed.ok()) return committed.error();
  return token;
}

pg::DbResult<bool> isOperatorToken(PgConnection& connection, const std::string& token) {
  if (token.empty()) return false;
  auto found = connection.exec("SELECT 1 FROM operator_tokens WHERE token_hash = $1::bytea",
                               {PgConnection::byteaParam(sha256(token))});
  if (!found.ok()) return found.error();
  return found.rows() > 0;
}

}  // namespace service::auth
