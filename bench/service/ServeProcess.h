#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/runtime/Result.h"

namespace bench {

// One `wrenfold serve` process, started by this one and ended with it: it is killed when this
// process dies, however it dies. Not thread-safe.
class ServeProcess {
 public:
  ServeProcess() = default;
  // Stops the process if it still runs.
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // Runs `wrenfold serve --listen 127.0.0.1:0 ARGUMENTS…`, its output added to `logFile`,
  // and waits (at most 20 s) for it to say there where it listens. Fails as Unavailable when
  // it cannot be started, ends or says nothing in time (it is then killed). Call before this
  // process starts threads of its own: it forks.
  platform::Result<void> start(const std::string& wrenfold, const std::vector<std::string>& arguments,
                               const std::string& logFile);

  // "http://127.0.0.1:PORT", once started.
  const std::string& url() const { return url_; }
  uint16_t port() const { return port_; }
  // Whether the process still runs (false once it has ended on its own).
  bool running();
  // The most memory the process has held so far (VmHWM), in MiB; 0 once it has ended.
  double peakMemoryMib() const;
  // Asks it to stop (SIGTERM), waits up to 5 s, then kills it. Returns how it ended: "stopped",
  // "killed after 5 s", or "had ended: STATUS" when it ended before being asked.
  std::string stop();

 private:
  pid_t pid_ = -1;
  int exitStatus_ = 0;
  bool endedEarly_ = false;
  std::string url_;
  uint16_t port_ = 0;
};

}  // namespace bench
