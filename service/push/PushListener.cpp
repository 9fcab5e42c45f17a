#include "service/push/PushListener.h"

#include <poll.h>

#include <chrono>

#include "platform/runtime/DebugLog.h"
#include "service/pg/PgConnection.h"
#include "service/push/PushMessages.h"

namespace service::push {

namespace json = platform::json;

namespace {
constexpr int kWaitMillis = 200;
constexpr auto kRetryDelay = std::chrono::seconds(1);
}  // namespace

PushListener::PushListener(std::string conninfo, PushHub& hub) : conninfo_(std::move(conninfo)), hub_(hub) {}

PushListener::~PushListener() { stop(); }

void PushListener::start() {
  thread_ = std::thread([this] { run(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready_ && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PushListener::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void PushListener::run() {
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
      const auto until = std::chrono::steady_clock::now() + kRetryDelay;
      while (!stopping_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMillis));
      }
      continue;
    }
    ready_ = true;
    // Catch up with what was sent while this connection was being made, then wait for news.
    bool news = true;
    while (!stopping_ && !connection->isBroken()) {
      if (news) {
        auto sent = connection->exec("SELECT id, topic, message::text FROM pushes WHERE id > $1::bigint ORDER BY id",
                                     {std::to_string(lastSeen_)});
        if (!sent.ok()) break;
        for (int row = 0; row < sent.rows(); ++row) {
          const int64_t id = sent.integer(row, 0).value_or(lastSeen_);
          auto message = json::parse(sent.text(row, 2));
          if (message.ok()) hub_.deliver(std::string(sent.text(row, 1)), pushEvent(id, message.value()));
          lastSeen_ = std::max(lastSeen_, id);
        }
        news = false;
      }
      pollfd socket{connection->socket(), POLLIN, 0};
      if (::poll(&socket, 1, kWaitMillis) < 0) continue;
      if (!PQconsumeInput(connection->raw())) break;
      while (PGnotify* notice = PQnotifies(connection->raw())) {
        news = true;
        PQfreemem(notice);
      }
    }
  }
}

}  // namespace service::push
