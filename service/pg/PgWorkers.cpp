#include "service/pg/PgWorkers.h"

#include <memory>

namespace service::pg {

PgWorkers::PgWorkers(std::string conninfo, size_t threads, size_t maxQueued)
    : conninfo_(std::move(conninfo)), maxQueued_(maxQueued) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

PgWorkers::~PgWorkers() { stop(); }

bool PgWorkers::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || jobs_.size() >= maxQueued_) return false;
    jobs_.push_back(std::move(job));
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
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void PgWorkers::run() {
  std::unique_ptr<PgConnection> connection;
  while (true) {
    Job job;
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      stopping = stopping_;
    }
    if (stopping) {
      job(nullptr);
      continue;
    }
    if (connection && !connection->checkAlive()) connection.reset();
    if (!connection) connection = PgConnection::open(conninfo_, nullptr);
    job(connection.get());
  }
}

}  // namespace service::pg
