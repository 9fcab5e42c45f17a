#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "service/auth/IdTokens.h"
#include "service/auth/RevocationList.h"

namespace service::auth {

// Keeps one process's RevocationList current, on a connection and a thread of its own: loads
// the revocations of the last RevocationList::kRememberSeconds, then LISTENs on
// kRevocationChannel and reads each new revocation as it is announced (and every minute, should
// an announcement be missed). A lost connection is made again (after `retryDelay`, until it
// works), and the whole list is then loaded anew: revocations announced meanwhile are not lost.
// Until that, revocations made through other processes are not known here.
class RevocationListener {
 public:
  static constexpr const char* kApplicationName = "wrenfold revocations";
  // Called on the listener's thread with each account it learns was revoked (again for every
  // account of a reloaded list), so that what the account holds open ends too. Must not block.
  using OnRevoked = std::function<void(const std::string& localId)>;

  RevocationListener(std::string conninfo, std::shared_ptr<RevocationList> list, IdTokens::Clock now,
                     OnRevoked onRevoked = {}, std::chrono::milliseconds retryDelay = std::chrono::seconds(1));
  // Stops.
  ~RevocationListener();
  RevocationListener(const RevocationListener&) = delete;
  RevocationListener& operator=(const RevocationListener&) = delete;

  // Starts listening; returns once the list was loaded (or the first attempt failed: it keeps
  // trying). Once only.
  void start();
  // Ends the thread; returns when it has. Idempotent.
  void stop();

 private:
  void run();
  void pause(std::chrono::milliseconds delay) const;

  const std::string conninfo_;
  const std::shared_ptr<RevocationList> list_;
  const IdTokens::Clock now_;
  const OnRevoked onRevoked_;
  const std::chrono::milliseconds retryDelay_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

}  // namespace service::auth
