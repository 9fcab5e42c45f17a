#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <thread>

#include "service/push/PushHub.h"

namespace service::push {

// Listens, on a connection and a thread of its own, for pushes announced by any service
// process on the database (LISTEN/NOTIFY), and hands each to this process's streams through
// the hub. A lost connection is made again (every second until it works); pushes sent
// meanwhile are then delivered, since each is read back from the database by its id.
//
// The same thread keeps the streams and the kept pushes in bounds: every `sweepInterval` it
// closes the streams whose ID token has expired (whether or not the database is reachable),
// and every `pruneInterval` it deletes the pushes too old or too many to be replayed.
class PushListener {
 public:
  struct Upkeep {
    size_t keepPerTopic = 100;
    std::chrono::seconds maxAge{24 * 3600};
    std::chrono::milliseconds sweepInterval{200};
    std::chrono::milliseconds pruneInterval{60000};
  };

  PushListener(std::string conninfo, PushHub& hub, Upkeep upkeep);
  // Stops.
  ~PushListener();
  PushListener(const PushListener&) = delete;
  PushListener& operator=(const PushListener&) = delete;

  // Starts listening; pushes sent from now on are delivered. Returns once listening (or once
  // the first attempt failed; it keeps trying). Once only.
  void start();
  // Ends the thread; returns when it has. Idempotent.
  void stop();

 private:
  void run();
  // Waits up to `period` (or until stopping), sweeping expired streams meanwhile.
  void pause(std::chrono::milliseconds period);

  std::string conninfo_;
  PushHub& hub_;
  Upkeep upkeep_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ready_{false};
  int64_t lastSeen_ = -1;        // -1 until first read: start from the newest push
  std::set<int64_t> delivered_;  // the newest ids delivered
  std::thread thread_;
};

}  // namespace service::push
