// How long a channel fetch waits on peers that make it wait: a page dripped at 2 bytes a second
// (headers included), a peer that never completes the connection, and one that accepts but
// never answers the TLS handshake. Prints the wall time of each fetch until its completion and
// whether a record came. Runs for a minute or more: the figures are the deadlines themselves.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

#include "app/Services/ChannelInfoFetcher.h"
#include "tests/platform/web/SlowPeers.h"

namespace {

struct Timing {
  double seconds = 0;
  std::string outcome;  // "record", or the failure's reason
};

Timing timeFetch(const std::string& link) {
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<std::string> outcome;
  const auto start = std::chrono::steady_clock::now();
  wrenfold::ChannelInfoFetcher::fetchChannelInfo(
      link, 0, [&](std::optional<wrenfold::ChannelInfo> info, std::optional<wrenfold::ChannelInfoFailure> failure) {
        std::lock_guard lock(mutex);
        outcome = info ? "record" : failure ? failure->reason() : "nothing";
        finished.notify_all();
      });
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return outcome.has_value(); });
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), *outcome};
}

void report(const char* what, const Timing& timing) {
  std::printf("%-40s %7.1f s  %s\n", what, timing.seconds, timing.outcome.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  // About 300 bytes in all: 150 s at 2 bytes a second.
  const std::string page = "<div class=\"tgme_page_title\">Slow</div><div class=\"tgme_page_extra\">2 bytes a second, "
                           "every second, until the page is all there: 1 subscriber</div><p>" +
                           std::string(60, '.') + "</p>";
  {
    testsupport::DripServer drip(testsupport::okResponse(page), 1, std::chrono::milliseconds(500));
    report("page dripped at 2 bytes/s (300 bytes)", timeFetch(drip.address("/slow")));
  }
  {
    testsupport::UnansweringListener listener;
    report("connection never completed", timeFetch(listener.address("/never")));
  }
  {
    testsupport::DripServer silent("", 1, std::chrono::milliseconds(100));
    report("TLS handshake never answered", timeFetch(silent.address("/silent", "https")));
  }
  return 0;
}
