#include "service/routes/RevokeRoutes.h"

#include "platform/runtime/DebugLog.h"
#include "platform/services/database/TreeKeys.h"
#include "service/auth/Revocations.h"
#include "service/routes/OperatorOnly.h"
#include "service/routes/RouteFailure.h"

namespace service::routes {

namespace json = platform::json;
using api::ApiAnswer;
using api::ApiRequest;

namespace {

constexpr const char* kBodyForm = R"(The body is {"request": "KEY"} or {"device": "ID"})";

// What the body names; the refusal otherwise.
platform::Result<auth::RevocationTarget> targetOf(const std::string& body) {
  auto parsed = json::parse(body);
  const json::Object* members = parsed.ok() ? parsed.value().asObject() : nullptr;
  if (!members || members->size() != 1) return platform::invalid(kBodyForm);
  const auto& [name, value] = *members->begin();
  const std::string* text = value.asString();
  if (!text || text->empty()) return platform::invalid(kBodyForm);
  if (name == "request") {
    if (auto problem = platform::services::keyProblem(*text)) return platform::invalid("Invalid key: " + *problem);
    return auth::RevocationTarget{auth::RevocationTarget::Kind::request, *text};
  }
  if (name == "device") return auth::RevocationTarget{auth::RevocationTarget::Kind::device, *text};
  return platform::invalid(kBodyForm);
}

std::string nothingMatched(const auth::RevocationTarget& target) {
  switch (target.kind) {
    case auth::RevocationTarget::Kind::request: return "No account is known to have written channelRequest/" + target.value;
    case auth::RevocationTarget::Kind::device:
      return "No account is known to have written a request or an order of that device";
  }
  return "Nothing matched";
}

}  // namespace

ApiAnswer serveRevoke(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection) {
  if (auto refused = refusedUnlessOperator(request, context, connection)) return *refused;

  auto target = targetOf(request.body);
  if (!target.ok()) return ApiAnswer::error(400, target.error());
  auto revoked = auth::revokeWriters(connection, target.value());
  if (!revoked.ok()) return databaseFailure("revoking accounts", revoked.failure());
  if (revoked.value().empty()) return ApiAnswer::error(404, nothingMatched(target.value()));

  json::Array ids;
  ids.reserve(revoked.value().size());
  const int64_t now = context.tokens.now();
  for (const auth::Revocation& revocation : revoked.value()) {
    context.tokens.revocations()->add(revocation, now);
    ids.push_back(json::Value::string(revocation.localId));
  }
  platform::DebugLog::write("serve: the operator revoked accounts:", std::to_string(ids.size()));
  return ApiAnswer::json(200, json::Value::object({{"revoked", json::Value::array(std::move(ids))}}));
}

}  // namespace service::routes
