#include "service/push/PushListener.h"

#include <poll.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string_view>
#include <vector>

#include "platform/runtime/DebugLog.h"
#include "service/pg/PgConnection.h"
#include "service/push/KeptPushes.h"
#include "service/push/PushMessages.h"

namespace service::push {

namespace json = platform::json;

namespace {
constexpr auto kRetryDelay = std::chrono::seconds(1);
// Pushes remembered as delivered, so that one announced late is delivered once.
constexpr size_t kDeliveredKept = 4096;
using SteadyClock = std::chrono::steady_clock;
}  // namespace

PushListener::PushListener(std::string conninfo, PushHub& hub, Upkeep upkeep)
    : conninfo_(std::move(conninfo)), hub_(hub), upkeep_(upkeep) {}

PushListener::~PushListener() { stop(); }

void PushListener::start() {
  thread_ = std::thread([this] { run(); });
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (!ready_ && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PushListener::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void PushListener::pause(std::chrono::milliseconds period) {
  const auto until = SteadyClock::now() + period;
  while (!stopping_) {
    hub_.closeExpired(SteadyClock::now());
    const auto now = SteadyClock::now();
    if (now >= until) return;
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(upkeep_.sweepInterval, until - now));
  }
}

void PushListener::run() {
  auto nextPrune = SteadyClock::now();
  while (!stopping_) {
    pg::PgError error;
    auto connection = pg::PgConnection::open(conninfo_, &error);
    bool listening = false;
    if (connection) {
      listening = connection->exec(std::string("LISTEN ") + kPushChannel).ok();
      if (listening && lastSeen_ < 0) {
        auto newest = connection->exec("SELECT coalesce(max(id), 0) FROM pushes");
        listening = newest.ok();
        if (listening) lastSeen_ = newest.integer(0, 0).value_or(0);
      }
    }
    if (!listening) {
      ready_ = true;
      platform::DebugLog::write("serve: cannot listen for pushes", connection ? "LISTEN failed" : error.message);
      pause(std::chrono::duration_cast<std::chrono::milliseconds>(kRetryDelay));
      continue;
    }
    ready_ = true;
    // Catch up with what was sent while this connection was being made, then wait for news.
    // Ids are taken before their transactions commit, so a push may be committed (and
    // announced) after one with a higher id: the ids announced are read too, whatever lastSeen_.
    bool news = true;
    std::vector<int64_t> announced;
    while (!stopping_ && !connection->isBroken()) {
      if (news) {
        std::string late = "{";
        for (int64_t id : announced) late += (late.size() > 1 ? "," : "") + std::to_string(id);
        late += "}";
        auto sent = connection->exec(
            "SELECT id, topic, message::text FROM pushes WHERE id > $1::bigint OR id = ANY($2::bigint[]) ORDER BY id",
            {std::to_string(lastSeen_), late});
        if (!sent.ok()) break;
        announced.clear();
        for (int row = 0; row < sent.rows(); ++row) {
          const auto id = sent.integer(row, 0);
          if (!id || !delivered_.insert(*id).second) continue;
          auto message = json::parse(sent.text(row, 2));
          if (message.ok()) hub_.deliver(std::string(sent.text(row, 1)), *id, pushEvent(*id, message.value()));
          lastSeen_ = std::max(lastSeen_, *id);
        }
        while (delivered_.size() > kDeliveredKept) delivered_.erase(delivered_.begin());
        news = false;
      }
      if (SteadyClock::now() >= nextPrune) {
        auto pruned = prunePushes(*connection, upkeep_.keepPerTopic, upkeep_.maxAge);
        if (!pruned.ok()) platform::DebugLog::write("serve: cannot prune the kept pushes", pruned.error());
        nextPrune = SteadyClock::now() + upkeep_.pruneInterval;
      }
      hub_.closeExpired(SteadyClock::now());
      pollfd socket{connection->socket(), POLLIN, 0};
      if (::poll(&socket, 1, static_cast<int>(upkeep_.sweepInterval.count())) < 0) continue;
      if (!PQconsumeInput(connection->raw())) break;
      while (PGnotify* notice = PQnotifies(connection->raw())) {
        news = true;
        const std::string_view payload = notice->extra ? notice->extra : "";
        int64_t id = 0;
        const auto [end, failure] = std::from_chars(payload.data(), payload.data() + payload.size(), id);
        if (failure == std::errc() && end == payload.data() + payload.size() && id <= lastSeen_ &&
            announced.size() < kDeliveredKept) {
          announced.push_back(id);
        }
        PQfreemem(notice);
      }
    }
  }
}

}  // namespace service::push
