#include "shell/server/StopSignals.h"

#include <pthread.h>

#include <ctime>

#include "platform/runtime/MainQueue.h"

namespace shell {

StopSignals::StopSignals() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

StopSignals::~StopSignals() {
  done_ = true;
  if (watcher_.joinable()) watcher_.join();
}

void StopSignals::watch() {
  watcher_ = std::thread([this] {
    // Looks at done_ between short waits, so the destructor never waits long.
    const timespec poll{0, 200'000'000};
    while (!done_) {
      if (sigtimedwait(&signals_, nullptr, &poll) > 0) {
        platform::MainQueue::shared().quit();
        return;
      }
    }
  });
}

}  // namespace shell
