#include "service/routes/OperatorRoutes.h"

#include <algorithm>

#include "app/Models/ChannelRequest.h"
#include "app/Network/DirectoryImport.h"
#include "app/Network/Moderation.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeValues.h"
#include "service/api/Caller.h"
#include "service/pg/PgTransaction.h"
#include "service/push/PushMessages.h"
#include "service/routes/OperatorOnly.h"
#include "service/routes/RouteFailure.h"
#include "service/tree/TreeTable.h"

namespace service::routes {

namespace json = platform::json;
using api::ApiAnswer;
using api::ApiRequest;
using wrenfold::ChannelRequest;

namespace {

// The refusal of an approval that would change a listed channel: 409, told apart from "decided
// already" by its member "conflict".
ApiAnswer listedAlready(const std::string& key, const wrenfold::ApprovalConflict& conflict) {
  return ApiAnswer::json(
      409,
      json::Value::object({{"error", json::Value::string(wrenfold::describeApprovalConflict(key, conflict))},
                           {"conflict", json::Value::string(std::string(wrenfold::approvalConflictName(conflict.kind)))},
                           {"channel", json::Value::string(conflict.channelKey)},
                           {"username", json::Value::string(conflict.username)}}));
}

}  // namespace

ApiAnswer serveDecision(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection) {
  const std::string_view rest = std::string_view(request.path).substr(kDecisionPrefix.size());
  const size_t colon = rest.rfind(':');
  const std::string key(rest.substr(0, colon));
  const std::string_view verb = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  if (verb != "approve" && verb != "reject") return ApiAnswer::error(404, "Not found; decide with KEY:approve or KEY:reject");
  if (auto problem = platform::services::keyProblem(key)) return ApiAnswer::error(400, "Invalid key: " + *problem);
  if (auto refused = refusedUnlessOperator(request, context, connection)) return *refused;
  const auto decision = verb == "approve" ? ChannelRequest::Status::approved : ChannelRequest::Status::rejected;

  tree::TreeTable table(connection);
  pg::PgTransaction transaction(connection);
  if (auto begun = transaction.begin(); !begun.ok()) return databaseFailure("beginning a decision", begun.error());
  std::vector<rules::PlannedWrite> writes{
      {{"channelRequest", key, "status"}, json::Value::string(std::string(wrenfold::statusText(decision)))}};
  if (decision == ChannelRequest::Status::approved) writes.push_back({{"channels", key}, json::Value()});
  // Held until commit: a second decision of the same request waits here and then finds it
  // decided. An approval locks the channels whole, so that two approvals of one username under
  // different keys cannot both find it unlisted.
  std::vector<rules::PlannedWrite> locks{writes[0]};
  if (decision == ChannelRequest::Status::approved) locks.push_back({{"channels"}, json::Value()});
  if (auto failed = table.lockFor(locks)) return databaseFailure("locking a request", *failed);
  auto entry = table.node(std::vector<std::string>{"channelRequest", key});
  if (!entry.ok()) return databaseFailure("reading a request", entry.error());
  // The application's records read the tree as a device does (lists as lists).
  auto request_ = wrenfold::requestFromEntry(key, platform::services::readForm(entry.value()));
  if (!request_) return ApiAnswer::error(404, "No channel request has the key " + key);
  if (request_->status != ChannelRequest::Status::pending) {
    return ApiAnswer::error(409, "Request " + key + " was " + std::string(wrenfold::statusText(request_->status)) +
                                     " already; nothing changed");
  }
  if (decision == ChannelRequest::Status::approved) {
    // Read whole: usernames match in any case, which no index on the field serves. The node is
    // the directory, bounded by the service's limits.
    std::vector<std::string> damaged;
    auto channels = table.node(std::vector<std::string>{"channels"}, &damaged);
    if (!channels.ok()) return databaseFailure("reading the channels", channels.error());
    auto conflict = wrenfold::approvalConflict(key, request_->channel, platform::services::readForm(channels.value()));
    if (!conflict && std::find(damaged.begin(), damaged.end(), "channels/" + key) != damaged.end()) {
      conflict = wrenfold::ApprovalConflict{wrenfold::ApprovalConflict::Kind::listedKey, key, ""};
    }
    if (conflict) return listedAlready(key, *conflict);
    const std::string& category = request_->channel.categoryId;
    auto siblings = table.childrenWhereEqual("channels", "categoryId", json::Value::string(category));
    if (!siblings.ok()) return databaseFailure("reading a category", siblings.error());
    writes[1].value = platform::services::storedForm(
        wrenfold::channelEntry(request_->channel, wrenfold::nextOrderIn(siblings.value(), category)));
  }
  if (auto failed = table.apply(writes)) return databaseFailure("writing a decision", *failed);
  if (auto committed = transaction.commit(); !committed.ok()) return databaseFailure("committing", committed.error());
  return ApiAnswer::json(200, json::Value::object({{"key", json::Value::string(key)},
                                                   {"status", json::Value::string(std::string(wrenfold::statusText(decision)))}}));
}

namespace {

// The directory's version as an export of it records it: GET /v1/import.
ApiAnswer serveImportVersion(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection) {
  if (auto refused = refusedUnlessOperator(request, context, connection, "GET")) return *refused;
  tree::TreeTable table(connection);
  auto version = table.versionOf(wrenfold::importedNodeNames());
  if (!version.ok()) return databaseFailure("reading the directory's version", version.error());
  return ApiAnswer::json(200, json::Value::object({{"version", json::Value::integer(version.value())}}));
}

// The refusal of an import whose export is older than the directory: 409 naming what changed.
ApiAnswer changedSince(const wrenfold::DirectoryDrift& drift, int64_t exported, int64_t current) {
  constexpr size_t kNamed = 100;
  json::Array named;
  for (size_t i = 0; i < drift.approvedSince.size() && i < kNamed; ++i) named.push_back(json::Value::string(drift.approvedSince[i]));
  const std::string message = "The directory changed since the export (version " + std::to_string(exported) + ", now " +
                              std::to_string(current) + "): " + wrenfold::describeDrift(drift) +
                              "; nothing changed. Export again, or import with force=true";
  return ApiAnswer::json(
      409, json::Value::object(
               {{"error", json::Value::string(message)},
                {"approvedSince", json::Value::array(std::move(named))},
                {"approvedSinceCount", json::Value::integer(static_cast<int64_t>(drift.approvedSince.size()))},
                {"otherChangedChannels", json::Value::integer(static_cast<int64_t>(drift.otherChangedChannels))}}));
}

}  // namespace

ApiAnswer serveImport(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection) {
  if (request.method == "GET") return serveImportVersion(request, context, connection);
  if (auto refused = refusedUnlessOperator(request, context, connection)) return *refused;
  auto parsed = json::parse(request.body);
  if (!parsed.ok()) return ApiAnswer::error(400, "Invalid data; couldn't parse JSON object, array, or value.");
  const json::Value& file = parsed.value();
  if (auto problem = tree::storageProblem(file)) return ApiAnswer::error(400, "Invalid data; " + *problem);
  // The same check as the embedded store's import, so both refuse the same files.
  const std::vector<std::string> problems = wrenfold::directoryImportProblems(file);
  if (!problems.empty()) {
    std::string message = "Invalid data; the directory cannot be imported:";
    constexpr size_t kNamed = 20;
    for (size_t i = 0; i < problems.size() && i < kNamed; ++i) message += (i ? "; " : " ") + problems[i];
    if (problems.size() > kNamed) message += "; and " + std::to_string(problems.size() - kNamed) + " more";
    return ApiAnswer::error(400, message);
  }
  // Only an export of a directory service is compared with this one's version; a file without
  // a version (written by hand) or the embedded store's imports as it is.
  std::optional<wrenfold::DirectoryVersion> exported = wrenfold::versionOf(file, nullptr);
  if (exported && exported->source != wrenfold::DirectoryVersion::Source::service) exported.reset();
  const bool forced = request.parameter("force") == "true";
  // The directory's own nodes only: requests and orders (in an export, say) are never touched.
  std::vector<rules::PlannedWrite> writes;
  json::Object counts;
  for (const char* top : wrenfold::kImportedNodes) {
    json::Value stored = platform::services::storedForm(*file.find(top));
    const json::Object* children = stored.asObject();
    counts.set(top, json::Value::integer(children ? static_cast<int64_t>(children->size()) : 0));
    writes.push_back({{top}, std::move(stored)});
  }
  tree::TreeTable table(connection);
  pg::PgTransaction transaction(connection);
  if (auto begun = transaction.begin(); !begun.ok()) return databaseFailure("beginning an import", begun.error());
  // The three nodes locked whole: no write inside them commits between the check and the
  // replacement.
  if (auto failed = table.lockFor(writes)) return databaseFailure("locking for an import", *failed);
  if (exported && !forced) {
    auto current = table.versionOf(wrenfold::importedNodeNames());
    if (!current.ok()) return databaseFailure("reading the directory's version", current.error());
    if (current.value() != exported->writes) {
      const std::vector<std::string> channelsPath{"channels"};
      auto channels = table.node(channelsPath);
      if (!channels.ok()) return databaseFailure("reading the channels", channels.error());
      auto approved = table.childrenWhereEqual("channelRequest", "status", json::Value::string("approved"));
      if (!approved.ok()) return databaseFailure("reading the approved requests", approved.error());
      return changedSince(wrenfold::driftSince(file, channels.value(), approved.value()), exported->writes,
                          current.value());
    }
  }
  if (auto failed = table.apply(writes)) return databaseFailure("importing", *failed);
  if (auto committed = transaction.commit(); !committed.ok()) return databaseFailure("committing", committed.error());
  return ApiAnswer::json(200, json::Value::object({{"imported", json::Value::object(std::move(counts))}}));
}

ApiAnswer servePushSend(const ApiRequest& request, ServiceContext& context, pg::PgConnection& connection) {
  if (auto refused = refusedUnlessOperator(request, context, connection)) return *refused;
  auto parsed = json::parse(request.body);
  if (!parsed.ok()) return ApiAnswer::error(400, "Invalid push: the body is not JSON");
  auto message = push::pushMessageFromJson(parsed.value());
  if (!message.ok()) return ApiAnswer::error(400, "Invalid push: " + message.error());
  auto id = push::sendPush(connection, message.value());
  if (!id.ok()) return databaseFailure("sending a push", id.error());
  return ApiAnswer::json(200, json::Value::object({{"name", json::Value::string("messages/" + std::to_string(id.value()))}}));
}

}  // namespace service::routes
