#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json/JsonValue.h"
#include "service/api/ApiRequest.h"
#include "service/auth/IdTokens.h"
#include "service/pg/DbResult.h"
#include "service/pg/PgConnection.h"

namespace service::api {

// Who sent a request: nobody, a device (a valid ID token), or someone presenting an operator
// token (Authorization: Bearer …), which confirmOperator() checks against the database.
struct Caller {
  enum class Kind { nobody, device, claimsOperator, refused };
  Kind kind = Kind::nobody;
  std::string uid;            // a device's account
  std::string operatorToken;  // what a claimed operator presented
  std::string refusal;        // why a token was refused, for the 401 answer
  // When a device's ID token expires, in seconds since 1970.
  int64_t tokenExpiresAt = 0;

  // What the rules see as `auth`: {"uid", "provider"} for a device, null otherwise.
  platform::json::Value auth() const;
};

// Identifies the caller from the operator's Authorization header, else from `idToken` (taken
// from wherever the route carries it; none or empty: nobody). A malformed, forged or expired
// ID token makes the caller `refused`, with the hosted database's message; so does the token of
// an account in the tokens' revocation list ("Permission denied").
Caller identifyCaller(const ApiRequest& request, const auth::IdTokens& tokens, std::optional<std::string_view> idToken);

// Whether a caller that claims to be the operator presented the operator token.
pg::DbResult<bool> confirmOperator(pg::PgConnection& connection, const Caller& caller);

}  // namespace service::api
