#include "service/routes/DatabaseRoutes.h"

#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeUpdate.h"
#include "platform/services/database/TreeValues.h"
#include "platform/web/Url.h"
#include "service/api/Caller.h"
#include "service/api/Gzip.h"
#include "service/api/WriteBounds.h"
#include "service/auth/Crypto.h"
#include "service/pg/PgTransaction.h"
#include "service/routes/EntryQuotas.h"
#include "service/routes/RouteFailure.h"
#include "service/rules/AccessCheck.h"
#include "service/rules/WriteCheck.h"
#include "service/tree/TreeTable.h"

namespace service::routes {

namespace json = platform::json;
using api::ApiAnswer;
using api::ApiRequest;
using api::Caller;

namespace {

constexpr std::string_view kSuffix = ".json";
// Bodies shorter than this go out as they are.
constexpr size_t kCompressFrom = 1024;

// What the query of a request asks, checked.
struct NodeQuery {
  std::optional<std::string> orderBy;
  std::optional<json::Value> equalTo;
  bool silent = false;
};

std::optional<ApiAnswer> readQuery(const ApiRequest& request, NodeQuery& query) {
  for (const auto& [name, value] : request.query) {
    if (name == "auth") continue;
    if (name == "print") {
      if (value != "silent" && value != "pretty") return ApiAnswer::error(400, "print must be silent or pretty");
      query.silent = value == "silent";
    } else if (name == "orderBy") {
      auto parsed = json::parse(value);
      const std::string* field = parsed.ok() ? parsed.value().asString() : nullptr;
      if (!field) return ApiAnswer::error(400, "orderBy must be a valid JSON encoded path");
      if (!field->empty() && (*field)[0] == '$') {
        return ApiAnswer::error(400, "orderBy " + value + " is not supported by this service");
      }
      if (platform::services::keyProblem(*field)) return ApiAnswer::error(400, "orderBy must be a valid JSON encoded path");
      query.orderBy = *field;
    } else if (name == "equalTo") {
      auto parsed = json::parse(value);
      if (!parsed.ok()) return ApiAnswer::error(400, "equalTo must be a valid JSON value");
      const json::Value& bound = parsed.value();
      if (!bound.asString() && !bound.isNumber() && !bound.asBool()) {
        return ApiAnswer::error(400, "equalTo must be a string, a number or a boolean");
      }
      if (auto problem = tree::storageProblem(bound)) return ApiAnswer::error(400, "equalTo: " + *problem);
      query.equalTo = bound;
    } else {
      return ApiAnswer::error(400, "Unsupported query parameter: " + name);
    }
  }
  if (query.equalTo && !query.orderBy) {
    return ApiAnswer::error(400, "orderBy must be defined when other query parameters are defined");
  }
  return std::nullopt;
}

bool etagMatches(std::string_view ifNoneMatch, const std::string& etag) {
  while (!ifNoneMatch.empty()) {
    const size_t comma = ifNoneMatch.find(',');
    std::string_view candidate = ifNoneMatch.substr(0, comma);
    while (!candidate.empty() && candidate.front() == ' ') candidate.remove_prefix(1);
    while (!candidate.empty() && candidate.back() == ' ') candidate.remove_suffix(1);
    if (candidate.starts_with("W/")) candidate.remove_prefix(2);
    if (candidate == etag || candidate == "*") return true;
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

// Names the entries a read left out, for the operator: up to kMaxDamagedNamed paths,
// percent-encoded, in at most kMaxDamagedBytes (HTTP clients refuse very long header lines),
// and their count.
void addDamagedHeaders(ApiAnswer& answer, const std::vector<std::string>& damaged) {
  constexpr size_t kMaxDamagedNamed = 100;
  constexpr size_t kMaxDamagedBytes = 8 * 1024;
  std::string named;
  for (size_t i = 0; i < damaged.size() && i < kMaxDamagedNamed; ++i) {
    std::string path = platform::web::percentEncode(damaged[i]);
    if (named.size() + path.size() + 2 > kMaxDamagedBytes) break;
    if (i) named += ", ";
    named += path;
  }
  answer.headers.emplace_back("Wrenfold-Damaged-Entries", named);
  answer.headers.emplace_back("Wrenfold-Damaged-Count", std::to_string(damaged.size()));
}

ApiAnswer readNode(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection,
                   const std::vector<std::string>& path, const NodeQuery& query, bool isOperator, const Caller& caller) {
  tree::TreeTable table(connection);
  if (query.orderBy && !rules::isIndexed(context.rules, path, *query.orderBy)) {
    return ApiAnswer::error(400, "Index not defined, add \".indexOn\": \"" + *query.orderBy + "\", for path \"/" +
                                     platform::services::joinPath(path) + "\", to the rules");
  }
  if (!isOperator) {
    tree::TableTreeSource data(table);
    const bool allowed = rules::canRead(context.rules, caller.auth(), path, {query.orderBy, query.equalTo}, data);
    if (data.failure()) return databaseFailure("reading for the rules", *data.failure());
    if (!allowed) return ApiAnswer::error(401, api::kPermissionDenied);
  }
  // The node's write counter first, then the node: what is read is never older than the tag.
  auto version = table.version(path);
  if (!version.ok()) return databaseFailure("reading a version", version.error());
  std::string key = "/";
  key += platform::services::joinPath(path);
  if (query.orderBy) key += "?orderBy=" + *query.orderBy;
  if (query.equalTo) key += "&equalTo=" + json::serialize(*query.equalTo).value_or("");
  // Built by appending: GCC 12's optimiser warns falsely of overlapping copies otherwise.
  std::string etag = "\"";
  etag += std::to_string(version.value());
  etag += '-';
  etag += auth::hex(auth::sha256(key).substr(0, 8));
  etag += '"';
  if (auto ifNoneMatch = request.header("if-none-match"); ifNoneMatch && etagMatches(*ifNoneMatch, etag)) {
    ApiAnswer answer = ApiAnswer::empty(304);
    answer.headers.emplace_back("ETag", etag);
    return answer;
  }
  api::ReadCache::Bodies bodies = query.equalTo ? api::ReadCache::Bodies{} : context.reads.find(key, version.value());
  std::vector<std::string> damaged;
  if (!bodies.plain) {
    json::Value value;
    if (query.equalTo) {
      auto found = table.childrenWhereEqual(path[0], *query.orderBy, *query.equalTo, &damaged);
      if (!found.ok()) return databaseFailure("reading a query", found.error());
      // A query's result is an object keyed by the children's keys, whatever they are ({}
      // when none).
      json::Object result;
      if (const json::Object* children = found.value().asObject()) {
        for (const auto& [child, entry] : *children) result.appendUnique(child, platform::services::readForm(entry));
      }
      value = json::Value::object(std::move(result));
    } else {
      auto found = table.node(path, &damaged);
      if (!found.ok()) return databaseFailure("reading a node", found.error());
      value = platform::services::readForm(found.value());
    }
    bodies.plain = std::make_shared<const std::string>(json::serialize(value).value_or("null"));
    // Whole nodes are read by every device alike: compressed once, kept with the plain body.
    if (!query.equalTo && bodies.plain->size() >= kCompressFrom) {
      if (auto packed = api::gzip(*bodies.plain)) bodies.gzipped = std::make_shared<const std::string>(std::move(*packed));
    }
    // A node missing entries is read again each time, so that the operator's reads name them.
    if (!query.equalTo && damaged.empty()) context.reads.keep(key, version.value(), bodies);
  }
  const bool gzipped = bodies.gzipped && api::acceptsGzip(request.header("accept-encoding").value_or(""));
  ApiAnswer answer =
      query.silent ? ApiAnswer::empty(204)
                   : ApiAnswer::shared(200, gzipped ? bodies.gzipped : bodies.plain, "application/json; charset=utf-8");
  if (gzipped && !query.silent) answer.headers.emplace_back("Content-Encoding", "gzip");
  if (bodies.gzipped) answer.headers.emplace_back("Vary", "Accept-Encoding");
  answer.headers.emplace_back("ETag", etag);
  if (isOperator && !damaged.empty()) addDamagedHeaders(answer, damaged);
  return answer;
}

ApiAnswer writeNode(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection,
                    const std::vector<std::string>& path, const NodeQuery& query, bool isOperator, const Caller& caller) {
  if (query.orderBy) return ApiAnswer::error(400, "A write takes no query");
  const bool isUpdate = request.method == "PATCH";
  // Everything that needs no data is checked before any lock or query: the body's shape and
  // size, then the rules' parts that read nothing.
  json::Value value;
  if (request.method != "DELETE") {
    if (!isOperator && request.body.size() > api::kMaxDeviceWriteBytes) {
      return ApiAnswer::error(413,
                              "A device's write carries at most " + std::to_string(api::kMaxDeviceWriteBytes) + " bytes");
    }
    auto parsed = json::parse(request.body);
    if (!parsed.ok()) return ApiAnswer::error(400, "Invalid data; couldn't parse JSON object, array, or value.");
    value = std::move(parsed.value());
    if (!isOperator) {
      const auto kind = isUpdate ? api::WriteKind::update : api::WriteKind::replace;
      if (auto problem = api::deviceWriteProblem(value, kind)) return ApiAnswer::error(400, "Invalid data; " + *problem);
    }
    if (auto problem = tree::storageProblem(value)) return ApiAnswer::error(400, "Invalid data; " + *problem);
  }
  std::vector<rules::PlannedWrite> writes;
  if (isUpdate) {
    const json::Object* children = value.asObject();
    if (!children) return ApiAnswer::error(400, "Invalid data; a PATCH takes a JSON object of the children to write");
    auto planned = platform::services::planUpdate(path, *children);
    if (!planned.ok()) return ApiAnswer::error(400, "Invalid data; " + planned.error());
    for (auto& write : planned.value()) writes.push_back({std::move(write.path), std::move(write.value)});
  } else {
    if (auto problem = platform::services::valueProblem(value, path.size()))
      return ApiAnswer::error(400, "Invalid data; " + *problem);
    json::Value stored = platform::services::storedForm(value);
    if (path.empty() && !stored.isNull() && !stored.asObject()) {
      return ApiAnswer::error(400, "Invalid data; the root holds only named children");
    }
    writes.push_back({path, std::move(stored)});
  }

  // The rules' parts that read nothing decide before any lock: a write no tree could allow
  // (anonymous, to a node no device may write, a malformed value) costs no lock and no query.
  std::optional<rules::WriteCheck> check;
  if (!isOperator) {
    check.emplace(context.rules, caller.auth(), writes, rules::systemNowMillis());
    if (check->withoutData() == rules::Verdict::refused) return ApiAnswer::error(401, api::kPermissionDenied);
  }

  tree::TreeTable table(connection);
  pg::PgTransaction transaction(connection);
  if (auto begun = transaction.begin(); !begun.ok()) return databaseFailure("beginning a write", begun.error());
  std::optional<EntryQuotas> quotas;
  if (caller.kind == Caller::Kind::device) {
    quotas.emplace(context.limits, caller.uid, writes);
    if (auto refused = quotas->lock(connection)) return *refused;
  }
  // The rules that read data judge it under the write's locks: a key written meanwhile is seen,
  // and two devices cannot both create the same key.
  if (auto failed = table.lockFor(writes)) return databaseFailure("locking for a write", *failed);
  if (check) {
    tree::TableTreeSource data(table, tree::TableTreeSource::Reach::entries);
    const bool allowed = check->withData(data);
    if (data.failure()) return databaseFailure("reading for the rules", *data.failure());
    if (!allowed) return ApiAnswer::error(401, api::kPermissionDenied);
    if (quotas) {
      if (auto refused = quotas->check(connection, data)) return *refused;
      if (data.failure()) return databaseFailure("reading for the quotas", *data.failure());
    }
  }
  if (auto failed = table.apply(writes)) return databaseFailure("writing", *failed);
  if (quotas) {
    if (auto failed = quotas->record(connection)) return *failed;
  }
  if (auto committed = transaction.commit(); !committed.ok()) return databaseFailure("committing", committed.error());
  if (query.silent) return ApiAnswer::empty(204);
  return ApiAnswer::json(200, value);
}

}  // namespace

bool isDatabasePath(std::string_view path) { return path.size() >= kSuffix.size() && path.ends_with(kSuffix); }

ApiAnswer serveDatabase(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection) {
  std::string_view address = request.path;
  address.remove_suffix(kSuffix.size());
  const std::vector<std::string> path = platform::services::splitSlashPath(address);
  if (auto problem = platform::services::pathProblem(path)) return ApiAnswer::error(400, "Invalid path: " + *problem);
  NodeQuery query;
  if (auto refused = readQuery(request, query)) return *refused;
  const bool isRead = request.method == "GET" || request.method == "HEAD";
  if (!isRead && request.method != "PUT" && request.method != "PATCH" && request.method != "DELETE") {
    return ApiAnswer::error(405, "This service takes GET, PUT, PATCH and DELETE on the tree");
  }

  const Caller caller = identifyCaller(request, context.tokens, request.parameter("auth"));
  if (caller.kind == Caller::Kind::refused) return ApiAnswer::error(401, caller.refusal);
  bool isOperator = false;
  if (caller.kind == Caller::Kind::claimsOperator) {
    auto confirmed = confirmOperator(connection, caller);
    if (!confirmed.ok()) return databaseFailure("checking the operator token", confirmed.error());
    if (!confirmed.value()) return ApiAnswer::error(401, "The operator token is not valid");
    isOperator = true;
  }
  return isRead ? readNode(request, context, connection, path, query, isOperator, caller)
                : writeNode(request, context, connection, path, query, isOperator, caller);
}

}  // namespace service::routes
