#include "service/routes/OperatorOnly.h"

#include "service/api/Caller.h"
#include "service/routes/RouteFailure.h"

namespace service::routes {

using api::ApiAnswer;

std::optional<ApiAnswer> refusedUnlessOperator(const api::ApiRequest& request, ServiceContext& context,
                                               pg::PgConnection& connection, std::string_view method) {
  if (request.method != method) return ApiAnswer::error(405, "This route takes " + std::string(method));
  const api::Caller caller = api::identifyCaller(request, context.tokens, std::nullopt);
  if (caller.kind != api::Caller::Kind::claimsOperator) {
    return ApiAnswer::error(401, "This route is the operator's: send Authorization: Bearer OPERATOR_TOKEN");
  }
  auto confirmed = api::confirmOperator(connection, caller);
  if (!confirmed.ok()) return databaseFailure("checking the operator token", confirmed.error());
  if (!confirmed.value()) return ApiAnswer::error(401, "The operator token is not valid");
  return std::nullopt;
}

}  // namespace service::routes
