#include "service/pg/PgWorkers.h"

#include <memory>

namespace service::pg {

PgWorkers::PgWorkers(std::string conninfo, size_t threads, size_t maxQueued)
    : conninfo_(std::move(conninfo)), maxQueued_(maxQueued), running_(threads) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this, i] { run(i); });
  watchdog_ = std::thread([this] { watch(); });
}

PgWorkers::~PgWorkers() { stop(); }

bool PgWorkers::post(Job job, std::optional<Deadline> deadline) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || jobs_.size() >= maxQueued_) return false;
    jobs_.push_back({std::move(job), deadline});
  }
  wake_.notify_one();
  return true;
}

void PgWorkers::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  watchdogWake_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  if (watchdog_.joinable()) watchdog_.join();
}

size_t PgWorkers::cancelledCount() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void PgWorkers::run(size_t index) {
  std::unique_ptr<PgConnection> connection;
  while (true) {
    Queued queued;
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      queued = std::move(jobs_.front());
      jobs_.pop_front();
      stopping = stopping_;
    }
    const bool late = queued.deadline && std::chrono::steady_clock::now() >= *queued.deadline;
    if (stopping || late) {
      queued.job(nullptr);
      continue;
    }
    if (connection && !connection->checkAlive()) connection.reset();
    if (!connection) connection = PgConnection::open(conninfo_, nullptr);
    if (!connection) {
      queued.job(nullptr);
      continue;
    }
    connection->setDeadline(queued.deadline);
    {
      std::lock_guard lock(mutex_);
      running_[index] = Running{connection.get(), queued.deadline, false};
    }
    if (queued.deadline) watchdogWake_.notify_one();
    queued.job(connection.get());
    {
      // Cleared before the connection may go: the watchdog cancels only under this lock.
      std::lock_guard lock(mutex_);
      running_[index] = Running{};
    }
    connection->setDeadline(std::nullopt);
  }
}

void PgWorkers::watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    std::optional<Deadline> next;
    for (Running& running : running_) {
      if (!running.connection || !running.deadline || running.cancelled) continue;
      if (*running.deadline <= now) {
        // Under the lock, so the worker cannot let its connection go meanwhile; the call is one
        // short exchange with the server.
        running.connection->cancelRunning();
        running.cancelled = true;
        ++cancelled_;
      } else if (!next || *running.deadline < *next) {
        next = running.deadline;
      }
    }
    if (next) {
      watchdogWake_.wait_until(lock, *next);
    } else {
      watchdogWake_.wait(lock);
    }
  }
}

}  // namespace service::pg
