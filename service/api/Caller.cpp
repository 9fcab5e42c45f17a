#include "service/api/Caller.h"

#include "service/auth/ServiceKeys.h"

namespace service::api {

namespace json = platform::json;

json::Value Caller::auth() const {
  if (kind != Kind::device) return json::Value();
  return json::Value::object({{"uid", json::Value::string(uid)}, {"provider", json::Value::string("anonymous")}});
}

Caller identifyCaller(const ApiRequest& request, const auth::IdTokens& tokens, std::optional<std::string_view> idToken) {
  Caller caller;
  if (auto authorization = request.header("authorization"); authorization && authorization->starts_with("Bearer ")) {
    caller.kind = Caller::Kind::claimsOperator;
    caller.operatorToken = std::string(authorization->substr(7));
    return caller;
  }
  if (!idToken || idToken->empty()) return caller;
  const auto check = tokens.check(*idToken);
  switch (check.verdict) {
    case auth::IdTokens::Verdict::valid:
      caller.kind = Caller::Kind::device;
      caller.uid = check.uid;
      caller.tokenExpiresAt = check.expiresAt;
      return caller;
    case auth::IdTokens::Verdict::expired:
      caller.kind = Caller::Kind::refused;
      caller.refusal = "Auth token is expired";
      return caller;
    case auth::IdTokens::Verdict::revoked:
      // As the rules' refusal: the hosted database names no other reason, and a client that
      // took it for a stale token would only refresh it in vain.
      caller.kind = Caller::Kind::refused;
      caller.refusal = kPermissionDenied;
      return caller;
    case auth::IdTokens::Verdict::malformed:
    case auth::IdTokens::Verdict::forged:
      caller.kind = Caller::Kind::refused;
      caller.refusal = "Could not parse auth token.";
      return caller;
  }
  return caller;
}

pg::DbResult<bool> confirmOperator(pg::PgConnection& connection, const Caller& caller) {
  if (caller.kind != Caller::Kind::claimsOperator) return false;
  return auth::isOperatorToken(connection, caller.operatorToken);
}

}  // namespace service::api
