#pragma once

#include <string_view>

#include "service/ServiceContext.h"
#include "service/api/ApiRequest.h"
#include "service/pg/PgConnection.h"

namespace service::routes {

// Anonymous sign-in in the shape of the hosted sign-in service:
//   POST /v1/accounts:signUp?key=API_KEY  {"returnSecureToken": true}
//     → {"idToken", "refreshToken", "expiresIn": "3600", "localId"}
//   POST /v1/token?key=API_KEY  grant_type=refresh_token&refresh_token=… (form or JSON body)
//     → {"id_token", "refresh_token", "expires_in": "3600", "user_id", "token_type"}
// Errors as that service gives them: {"error": {"code", "message", "status"}}.
// Past ServiceLimits::signUpsPerAddressPerHour sign-ups from one client address (counted by this
// process), sign-up answers 429 TOO_MANY_ATTEMPTS_TRY_LATER with Retry-After. A refresh token
// works once: the refresh answers its replacement, and the token presented is refused from then
// on (400 INVALID_REFRESH_TOKEN); presenting it again ends the account's sessions and revokes
// its ID tokens. One not used within ServiceLimits::refreshTokenLifetime is refused
// (400 TOKEN_EXPIRED).
// Runs on a database worker, with that worker's connection.
api::ApiAnswer serveSignUp(const api::ApiRequest& request, ServiceContext& context, pg::PgConnection& connection);
api::ApiAnswer serveTokenRefresh(const api::ApiRequest& request, ServiceContext& context, pg::PgConnection& connection);

inline constexpr std::string_view kSignUpPath = "/v1/accounts:signUp";
inline constexpr std::string_view kTokenPath = "/v1/token";

}  // namespace service::routes
