#include "service/auth/RevocationListener.h"

#include <poll.h>

#include "platform/runtime/DebugLog.h"
#include "service/auth/Revocations.h"
#include "service/pg/PgConnection.h"

namespace service::auth {

namespace {
constexpr int kWaitMillis = 200;
constexpr auto kCatchUpEvery = std::chrono::seconds(60);
constexpr int64_t kReadAtOnce = 1000;

// Reads what was revoked after `lastId` into `list`; false when the connection failed.
bool catchUp(pg::PgConnection& connection, RevocationList& list, int64_t& lastId, const IdTokens::Clock& now,
             const RevocationListener::OnRevoked& onRevoked) {
  while (true) {
    auto after = revocationsAfter(connection, lastId, kReadAtOnce);
    if (!after.ok()) return false;
    for (const Revocation& revocation : after.value().revocations) {
      list.add(revocation, now());
      if (onRevoked) onRevoked(revocation.localId);
    }
    lastId = after.value().lastId;
    if (static_cast<int64_t>(after.value().revocations.size()) < kReadAtOnce) return true;
  }
}

// Listens on `connection`, then puts the whole list in place (nothing revoked in between is
// missed); false when the connection failed.
bool listenAndLoad(pg::PgConnection& connection, RevocationList& list, int64_t& lastId, const IdTokens::Clock& now,
                   const RevocationListener::OnRevoked& onRevoked) {
  if (!connection.exec("SET application_name = '" + std::string(RevocationListener::kApplicationName) + "'").ok()) {
    return false;
  }
  if (!connection.exec(std::string("LISTEN ") + kRevocationChannel).ok()) return false;
  auto recent = loadRecentRevocations(connection);
  if (!recent.ok()) return false;
  list.replace(recent.value().revocations, now());
  if (onRevoked) {
    for (const Revocation& revocation : recent.value().revocations) onRevoked(revocation.localId);
  }
  lastId = recent.value().lastId;
  return true;
}
}  // namespace

RevocationListener::RevocationListener(std::string conninfo, std::shared_ptr<RevocationList> list, IdTokens::Clock now,
                                       OnRevoked onRevoked, std::chrono::milliseconds retryDelay)
    : conninfo_(std::move(conninfo)),
      list_(std::move(list)),
      now_(std::move(now)),
      onRevoked_(std::move(onRevoked)),
      retryDelay_(retryDelay) {}

RevocationListener::~RevocationListener() { stop(); }

void RevocationListener::start() {
  thread_ = std::thread([this] { run(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready_ && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void RevocationListener::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void RevocationListener::pause(std::chrono::milliseconds delay) const {
  const auto until = std::chrono::steady_clock::now() + delay;
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::min(delay, std::chrono::milliseconds(kWaitMillis)));
  }
}

void RevocationListener::run() {
  while (!stopping_) {
    pg::PgError error;
    auto connection = pg::PgConnection::open(conninfo_, &error);
    int64_t lastId = 0;
    const bool listening = connection && listenAndLoad(*connection, *list_, lastId, now_, onRevoked_);
    ready_ = true;
    if (!listening) {
      platform::DebugLog::write("serve: cannot listen for revocations",
                                connection ? "the list cannot be read" : error.message);
      pause(retryDelay_);
      continue;
    }
    auto lastCatchUp = std::chrono::steady_clock::now();
    while (!stopping_ && !connection->isBroken()) {
      bool news = false;
      while (PGnotify* notice = PQnotifies(connection->raw())) {
        news = true;
        PQfreemem(notice);
      }
      if (news || std::chrono::steady_clock::now() - lastCatchUp >= kCatchUpEvery) {
        if (!catchUp(*connection, *list_, lastId, now_, onRevoked_)) break;
        lastCatchUp = std::chrono::steady_clock::now();
        continue;
      }
      pollfd socket{connection->socket(), POLLIN, 0};
      if (::poll(&socket, 1, kWaitMillis) < 0) continue;
      if (!PQconsumeInput(connection->raw())) break;
    }
  }
}

}  // namespace service::auth
