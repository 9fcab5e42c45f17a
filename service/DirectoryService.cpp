#include "service/DirectoryService.h"

#include "service/Schema.h"
#include "service/auth/ServiceKeys.h"
#include "service/routes/DatabaseRoutes.h"
#include "service/routes/OperatorRoutes.h"
#include "service/routes/RevokeRoutes.h"
#include "service/routes/SignInRoutes.h"
#include "service/routes/StorageRoutes.h"
#include "service/tree/TreeTable.h"

namespace service {

using api::ApiAnswer;
using api::ApiRequest;

namespace {
constexpr const char* kBusy = "The service is busy; try again later";
}  // namespace

Route routeOf(std::string_view path) {
  if (path == routes::kSignUpPath) return Route::signUp;
  if (path == routes::kTokenPath) return Route::tokenRefresh;
  if (path == routes::kRevokePath) return Route::revoke;
  if (path == routes::kImportPath) return Route::import;
  if (path == routes::kPushSendPath) return Route::pushSend;
  if (path == "/v1/push/stream") return Route::pushStream;
  if (path.starts_with(routes::kDecisionPrefix)) return Route::decision;
  if (path.starts_with(routes::kStoragePrefix)) return Route::storage;
  if (path.starts_with("/") && routes::isDatabasePath(path)) return Route::database;
  return Route::unknown;
}

uint64_t bodyLimit(Route route) { return route == Route::import ? kImportBodyLimit : kBodyLimit; }

platform::Result<std::unique_ptr<DirectoryService>> DirectoryService::open(const ServiceOptions& options) {
  auto rules = rules::RulesFile::parse(options.rulesText);
  if (!rules.ok()) return platform::invalid("the rules file is refused: " + rules.error());

  pg::PgError connectError;
  auto connection = pg::PgConnection::open(options.conninfo, &connectError);
  if (!connection) return platform::unavailable("cannot reach the database: " + connectError.message);
  const auto migrated = pg::migrate(*connection, schemaMigrations());
  if (!migrated.ok) return platform::unavailable(migrated.error);
  tree::TreeTable table(*connection);
  if (auto failed = table.ensureIndexes(rules.value().indexes())) {
    return platform::unavailable("cannot make the indexes: " + failed->message);
  }
  auto secret = auth::loadSigningSecret(*connection);
  if (!secret.ok()) return platform::unavailable("cannot read the token secret: " + secret.error().message);

  std::unique_ptr<DirectoryService> service(new DirectoryService());
  service->context_.reset(
      new ServiceContext{std::move(rules).value(), auth::IdTokens(secret.value()), options.apiKey, options.limits, {}, {}});
  push::PushListener::Upkeep upkeep;
  upkeep.keepPerTopic = options.limits.replayPushes;
  upkeep.maxAge = options.limits.replayAge;
  service->listener_ = std::make_unique<push::PushListener>(options.conninfo, service->context_->pushes, upkeep);
  service->listener_->start();
  // A revoked account's push streams end with its ID tokens.
  push::PushHub& hub = service->context_->pushes;
  service->revocations_ = std::make_unique<auth::RevocationListener>(
      options.conninfo, service->context_->tokens.revocations(), auth::IdTokens::systemClock(),
      [&hub](const std::string& localId) { hub.closeAccount(localId); });
  service->revocations_->start();
  service->cleanup_ = std::make_unique<auth::AccountCleanup>(
      options.conninfo, std::chrono::duration_cast<std::chrono::seconds>(options.limits.refreshTokenLifetime));
  service->cleanup_->start();
  service->workers_ = std::make_unique<pg::PgWorkers>(options.conninfo, options.connections, options.maxQueued);
  return service;
}

DirectoryService::~DirectoryService() {
  if (cleanup_) cleanup_->stop();
  if (revocations_) revocations_->stop();
  if (listener_) listener_->stop();
  if (workers_) workers_->stop();
}

void DirectoryService::handle(ApiRequest request, std::function<void(ApiAnswer)> answer) {
  const Route route = routeOf(request.path);
  if (route == Route::unknown || route == Route::pushStream) {
    answer(ApiAnswer::error(404, "Not found"));
    return;
  }
  // Shared so that the answer stays reachable after a refused post (which drops the job).
  auto respond = std::make_shared<std::function<void(ApiAnswer)>>(std::move(answer));
  // Past this the request is answered 503 and its database work stopped (PgWorkers).
  const auto deadline =
      std::chrono::steady_clock::now() + (route == Route::import ? kImportAnswerDeadline : context_->limits.answerDeadline);
  auto job = [this, route, request = std::move(request), respond, deadline](pg::PgConnection* connection) {
    if (!connection) {
      const bool late = std::chrono::steady_clock::now() >= deadline;
      (*respond)(ApiAnswer::error(503, late ? kBusy : api::kUnavailable));
      return;
    }
    ServiceContext& context = *context_;
    switch (route) {
      case Route::database: (*respond)(routes::serveDatabase(request, context, *connection)); return;
      case Route::signUp: (*respond)(routes::serveSignUp(request, context, *connection)); return;
      case Route::tokenRefresh: (*respond)(routes::serveTokenRefresh(request, context, *connection)); return;
      case Route::storage: (*respond)(routes::serveStorage(request, context, *connection)); return;
      case Route::decision: (*respond)(routes::serveDecision(request, context, *connection)); return;
      case Route::import: (*respond)(routes::serveImport(request, context, *connection)); return;
      case Route::pushSend: (*respond)(routes::servePushSend(request, context, *connection)); return;
      case Route::revoke: (*respond)(routes::serveRevoke(request, context, *connection)); return;
      case Route::pushStream:
      case Route::unknown: (*respond)(ApiAnswer::error(404, "Not found")); return;
    }
  };
  if (!workers_->post(std::move(job), deadline)) (*respond)(ApiAnswer::error(503, kBusy));
}

bool DirectoryService::runOnWorker(pg::PgWorkers::Job job) { return workers_->post(std::move(job)); }

}  // namespace service
