#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/pg/PgConnection.h"

namespace service::pg {

// Blocking database work, off the threads of whoever posts it: a fixed number of threads, each
// with a connection of its own, opened when first needed and opened again when lost (so that
// a database that stopped and started is used again without a restart).
//
// A job may carry a deadline. One still queued at its deadline never gets a connection (it
// runs with null); one running past it has its connection's statements refused and the
// statement under way cancelled by the server (PgConnection::setDeadline, cancelRunning), so
// that its transaction ends and its worker is free again at once.
//
// Thread-safe. A job runs exactly once: on a worker, with its connection, or with null when
// the database cannot be reached just then, its deadline passed while it waited, or the
// workers stopped (jobs still queued at stop() run with null).
class PgWorkers {
 public:
  using Job = std::function<void(PgConnection* connection)>;
  using Deadline = PgConnection::Deadline;

  PgWorkers(std::string conninfo, size_t threads, size_t maxQueued);
  // Stops.
  ~PgWorkers();
  PgWorkers(const PgWorkers&) = delete;
  PgWorkers& operator=(const PgWorkers&) = delete;

  // Queues `job`; false (and the job not kept) when `maxQueued` jobs wait already or the
  // workers have stopped: the caller answers for it.
  bool post(Job job, std::optional<Deadline> deadline = std::nullopt);
  // Runs what is queued (with null), ends the threads, returns when they have. Idempotent.
  void stop();

  // Statements cancelled because their job ran out of time, since the start.
  size_t cancelledCount() const;

 private:
  struct Queued {
    Job job;
    std::optional<Deadline> deadline;
  };
  // What worker i runs now, for the watchdog.
  struct Running {
    PgConnection* connection = nullptr;
    std::optional<Deadline> deadline;
    bool cancelled = false;
  };

  void run(size_t index);
  void watch();

  std::string conninfo_;
  size_t maxQueued_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable watchdogWake_;
  std::deque<Queued> jobs_;
  std::vector<Running> running_;
  size_t cancelled_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::thread watchdog_;
};

}  // namespace service::pg
