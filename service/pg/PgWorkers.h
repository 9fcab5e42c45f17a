#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/pg/PgConnection.h"

namespace service::pg {

// Blocking database work, off the threads of whoever posts it: a fixed number of threads, each
// with a connection of its own, opened when first needed and opened again when lost (so that
// a database that stopped and started is used again without a restart).
//
// Thread-safe. A job runs exactly once: on a worker, with its connection, or with null when
// the database cannot be reached just then; jobs still queued at stop() run with null.
class PgWorkers {
 public:
  using Job = std::function<void(PgConnection* connection)>;

  PgWorkers(std::string conninfo, size_t threads, size_t maxQueued);
  // Stops.
  ~PgWorkers();
  PgWorkers(const PgWorkers&) = delete;
  PgWorkers& operator=(const PgWorkers&) = delete;

  // Queues `job`; false (and the job not kept) when `maxQueued` jobs wait already or the
  // workers have stopped: the caller answers for it.
  bool post(Job job);
  // Runs what is queued (with null), ends the threads, returns when they have. Idempotent.
  void stop();

 private:
  void run();

  std::string conninfo_;
  size_t maxQueued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace service::pg
