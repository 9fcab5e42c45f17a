#include "service/routes/StorageRoutes.h"

#include "service/api/Caller.h"
#include "service/routes/RouteFailure.h"

namespace service::routes {

namespace json = platform::json;
using api::ApiAnswer;
using api::ApiRequest;
using api::Caller;

namespace {

constexpr size_t kMaxNameBytes = 1024;

json::Value metadata(const std::string& bucket, const std::string& name, const std::string& contentType, size_t size) {
  return json::Value::object({
      {"name", json::Value::string(name)},
      {"bucket", json::Value::string(bucket)},
      {"contentType", json::Value::string(contentType)},
      {"size", json::Value::string(std::to_string(size))},
  });
}

bool isGoodName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || name.front() == '/') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

ApiAnswer serveStorage(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection) {
  // /v0/b/BUCKET/o[/NAME]
  std::string_view rest = std::string_view(request.path).substr(kStoragePrefix.size());
  const size_t slash = rest.find('/');
  const std::string bucket(rest.substr(0, slash));
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (bucket.empty() || !(rest == "/o" || rest.starts_with("/o/"))) {
    return ApiAnswer::googleError(404, "Not Found.", "NOT_FOUND");
  }
  const std::string name(rest == "/o" ? std::string_view(request.parameter("name").value_or("")) : rest.substr(3));
  if (!isGoodName(name)) return ApiAnswer::googleError(400, "Invalid object name.", "INVALID_ARGUMENT");

  std::optional<std::string_view> idToken;
  if (auto authorization = request.header("authorization"); authorization && authorization->starts_with("Firebase ")) {
    idToken = authorization->substr(9);
  }
  const Caller caller = identifyCaller(request, context.tokens, idToken);
  bool isOperator = false;
  if (caller.kind == Caller::Kind::claimsOperator) {
    auto confirmed = confirmOperator(connection, caller);
    if (!confirmed.ok()) return databaseFailure("checking the operator token", confirmed.error());
    isOperator = confirmed.value();
  }
  if (!isOperator && caller.kind != Caller::Kind::device) {
    return ApiAnswer::googleError(401, "Permission denied. Sign in first.", "UNAUTHENTICATED");
  }

  if (request.method == "POST" && rest == "/o") {
    if (!isOperator) return ApiAnswer::googleError(403, "Permission denied.", "PERMISSION_DENIED");
    const std::string contentType(request.header("content-type").value_or("application/octet-stream"));
    auto stored = connection.exec(
        "INSERT INTO storage_objects (path, content, content_type) VALUES ($1, $2::bytea, $3) "
        "ON CONFLICT (path) DO UPDATE SET content = EXCLUDED.content, content_type = EXCLUDED.content_type, "
        "updated_at = now()",
        {name, pg::PgConnection::byteaParam(request.body), contentType});
    if (!stored.ok()) return databaseFailure("storing a file", stored.error());
    return ApiAnswer::json(200, metadata(bucket, name, contentType, request.body.size()));
  }
  if (request.method != "GET" || rest == "/o") return ApiAnswer::googleError(405, "Method not allowed.", "INVALID_ARGUMENT");

  const bool media = request.parameter("alt") == std::optional<std::string_view>("media");
  auto found = connection.exec(media ? "SELECT content, content_type FROM storage_objects WHERE path = $1"
                                     : "SELECT length(content), content_type FROM storage_objects WHERE path = $1",
                               {name});
  if (!found.ok()) return databaseFailure("reading a file", found.error());
  if (found.rows() == 0) return ApiAnswer::googleError(404, "Not Found.", "NOT_FOUND");
  const std::string contentType(found.text(0, 1));
  if (!media) return ApiAnswer::json(200, metadata(bucket, name, contentType, found.integer(0, 0).value_or(0)));
  return ApiAnswer::shared(200, std::make_shared<const std::string>(found.bytes(0, 0)), contentType);
}

}  // namespace service::routes
