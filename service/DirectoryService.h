#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/Result.h"
#include "service/ServiceContext.h"
#include "service/ServiceLimits.h"
#include "service/api/ApiRequest.h"
#include "service/auth/AccountCleanup.h"
#include "service/auth/RevocationListener.h"
#include "service/pg/PgWorkers.h"
#include "service/push/PushListener.h"

namespace service {

struct ServiceOptions {
  std::string conninfo;   // libpq connection string; empty: the PG* environment variables
  std::string rulesText;  // the rules file's text
  std::optional<std::string> apiKey;
  size_t connections = 8;   // database connections (and worker threads) of this process
  size_t maxQueued = 4096;  // requests waiting for a connection before more are refused (503)
  ServiceLimits limits;
};

// What a request is, known from its head.
enum class Route { database, signUp, tokenRefresh, storage, decision, import, pushSend, pushStream, revoke, unknown };

// The route of `method` `path`, and the largest body it reads (the operator's import takes a
// whole directory; everything else is small).
Route routeOf(std::string_view path);
uint64_t bodyLimit(Route route);
inline constexpr uint64_t kBodyLimit = 256 * 1024;
inline constexpr uint64_t kImportBodyLimit = 256ull * 1024 * 1024;
// How long the operator's import may take (everything else: ServiceLimits::answerDeadline).
inline constexpr std::chrono::minutes kImportAnswerDeadline{10};

// One process of the directory service, without its HTTP server: the schema brought up to
// date, the rules loaded, the token secret read, pushes and revocations listened for, abandoned
// accounts removed (at start, then hourly), and every request but the push stream served on
// database workers.
class DirectoryService {
 public:
  // Opens the service on its database. Fails as Invalid when the rules use more than this
  // service evaluates, and as Unavailable when the database cannot be reached, its schema is
  // newer than this program, or it cannot be prepared.
  static platform::Result<std::unique_ptr<DirectoryService>> open(const ServiceOptions& options);
  // Stops the listener and the workers (queued requests are answered 503).
  ~DirectoryService();

  // Serves `request` (any route but the push stream). `answer` is called exactly once, on a
  // worker thread, or at once (on this thread) when too many requests wait already (503).
  void handle(api::ApiRequest request, std::function<void(api::ApiAnswer)> answer);

  // Runs `job` on a database worker, as handle() does a request: with the worker's connection,
  // or with null when the database cannot be reached. False (the job dropped, never run) when
  // too many jobs wait already.
  bool runOnWorker(pg::PgWorkers::Job job);

  ServiceContext& context() { return *context_; }

 private:
  DirectoryService() = default;

  std::unique_ptr<ServiceContext> context_;
  std::unique_ptr<pg::PgWorkers> workers_;
  std::unique_ptr<push::PushListener> listener_;
  std::unique_ptr<auth::RevocationListener> revocations_;
  std::unique_ptr<auth::AccountCleanup> cleanup_;
};

}  // namespace service
