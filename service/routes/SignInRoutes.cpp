#include "service/routes/SignInRoutes.h"

#include "platform/runtime/DebugLog.h"
#include "service/auth/Accounts.h"
#include "service/auth/Crypto.h"
#include "service/auth/SignUpQuota.h"

namespace service::routes {

namespace json = platform::json;
using api::ApiAnswer;
using api::ApiRequest;

namespace {

const std::string kLifetime = std::to_string(auth::IdTokens::kLifetimeSeconds);

std::optional<ApiAnswer> refusedKey(const ApiRequest& request, const ServiceContext& context) {
  if (!context.apiKey) return std::nullopt;
  const auto key = request.parameter("key");
  if (key && auth::constantTimeEqual(*key, *context.apiKey)) return std::nullopt;
  return ApiAnswer::googleError(400, "API key not valid. Please pass a valid API key.", "INVALID_ARGUMENT");
}

ApiAnswer tooManySignUps(std::chrono::seconds retryAfter) {
  ApiAnswer answer = ApiAnswer::googleError(429, "TOO_MANY_ATTEMPTS_TRY_LATER", "RESOURCE_EXHAUSTED");
  answer.headers.emplace_back("Retry-After", std::to_string(retryAfter.count()));
  return answer;
}

ApiAnswer signInFailure(const pg::PgError& error) {
  platform::DebugLog::write("serve: database failure", "sign-in", error.sqlState, error.message);
  if (error.isUnavailable())
    return ApiAnswer::googleError(503, "The service is unavailable; try again later", "UNAVAILABLE");
  return ApiAnswer::googleError(500, "INTERNAL_ERROR", "INTERNAL");
}

// grant_type and refresh_token, from a form body or a JSON one.
std::pair<std::string, std::string> refreshFields(const ApiRequest& request) {
  if (auto parsed = json::parse(request.body); parsed.ok() && parsed.value().asObject()) {
    const std::string* grant = parsed.value().findString("grant_type");
    const std::string* token = parsed.value().findString("refresh_token");
    return {grant ? *grant : "", token ? *token : ""};
  }
  auto fields = api::parseQuery(request.body).value_or(std::vector<std::pair<std::string, std::string>>{});
  std::pair<std::string, std::string> out;
  for (const auto& [name, value] : fields) {
    if (name == "grant_type" && out.first.empty()) out.first = value;
    if (name == "refresh_token" && out.second.empty()) out.second = value;
  }
  return out;
}

}  // namespace

ApiAnswer serveSignUp(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection) {
  if (request.method != "POST") return ApiAnswer::googleError(405, "Sign-up takes POST", "INVALID_ARGUMENT");
  if (auto refused = refusedKey(request, context)) return *refused;
  if (!request.body.empty()) {
    auto parsed = json::parse(request.body);
    if (!parsed.ok() || !parsed.value().asObject()) {
      return ApiAnswer::googleError(400, "Invalid JSON payload received.", "INVALID_ARGUMENT");
    }
  }
  const auto admitted =
      context.signUps.admit(request.clientAddress, context.limits.signUpsPerAddressPerHour, auth::SignUpQuota::Clock::now());
  if (!admitted.allowed) return tooManySignUps(admitted.retryAfter);
  auto account = auth::createAnonymousAccount(connection);
  if (!account.ok()) return signInFailure(account.failure());
  return ApiAnswer::json(200, json::Value::object({
                                  {"kind", json::Value::string("identitytoolkit#SignupNewUserResponse")},
                                  {"idToken", json::Value::string(context.tokens.issue(account.value().localId))},
                                  {"refreshToken", json::Value::string(account.value().refreshToken)},
                                  {"expiresIn", json::Value::string(kLifetime)},
                                  {"localId", json::Value::string(account.value().localId)},
                              }));
}

ApiAnswer serveTokenRefresh(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection) {
  if (request.method != "POST") return ApiAnswer::googleError(405, "Token refresh takes POST", "INVALID_ARGUMENT");
  if (auto refused = refusedKey(request, context)) return *refused;
  const auto [grant, refreshToken] = refreshFields(request);
  if (grant != "refresh_token") return ApiAnswer::googleError(400, "INVALID_GRANT_TYPE", "INVALID_ARGUMENT");
  if (refreshToken.empty()) return ApiAnswer::googleError(400, "MISSING_REFRESH_TOKEN", "INVALID_ARGUMENT");
  auto refresh = auth::refreshSession(connection, refreshToken,
                                      std::chrono::duration_cast<std::chrono::seconds>(context.limits.refreshTokenLifetime));
  if (!refresh.ok()) return signInFailure(refresh.failure());
  switch (refresh.value().outcome) {
    case auth::Refresh::Outcome::rotated: break;
    case auth::Refresh::Outcome::unknown: return ApiAnswer::googleError(400, "INVALID_REFRESH_TOKEN", "INVALID_ARGUMENT");
    case auth::Refresh::Outcome::expired: return ApiAnswer::googleError(400, "TOKEN_EXPIRED", "INVALID_ARGUMENT");
    case auth::Refresh::Outcome::reused:
      // Committed already; every process learns of it, this one at once.
      context.tokens.revocations()->add(refresh.value().revocation, context.tokens.now());
      platform::DebugLog::write("serve: a replaced refresh token was presented again; account revoked",
                                refresh.value().localId);
      return ApiAnswer::googleError(400, "INVALID_REFRESH_TOKEN", "INVALID_ARGUMENT");
  }
  const std::string& uid = refresh.value().localId;
  const std::string idToken = context.tokens.issue(uid);
  return ApiAnswer::json(200, json::Value::object({
                                  {"access_token", json::Value::string(idToken)},
                                  {"expires_in", json::Value::string(kLifetime)},
                                  {"token_type", json::Value::string("Bearer")},
                                  {"refresh_token", json::Value::string(refresh.value().refreshToken)},
                                  {"id_token", json::Value::string(idToken)},
                                  {"user_id", json::Value::string(uid)},
                              }));
}

}  // namespace service::routes
