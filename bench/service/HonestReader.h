#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// One timed read of the directory by the honest device.
struct HonestRead {
  bool conditional = false;  // with If-None-Match (answered 304 while nothing changed)
  bool fresh = false;        // over a connection opened for it alone
  Clock::time_point started;
  Clock::time_point ended;
  double millis = 0;
  long status = 0;  // 0: no answer within the timeout
  bool ok() const { return status == 200 || status == 304; }
};

// An honest device reading GET /channels.json a few times a second: one thread over a kept
// connection, one over a fresh connection per read, each alternating a full read and one with
// If-None-Match. Every read is timed and kept; a read gives up after `timeoutMillis`.
class HonestReader {
 public:
  struct Options {
    std::string url;  // the service, "http://HOST:PORT"
    std::string idToken;
    std::string etag;  // of /channels.json, for the conditional reads
    std::string sourceAddress = "127.0.0.2";
    std::chrono::milliseconds interval{100};  // between the reads of each thread
    long timeoutMillis = 10000;
  };

  explicit HonestReader(Options options);
  // Stops the threads (see stop()).
  ~HonestReader();
  HonestReader(const HonestReader&) = delete;
  HonestReader& operator=(const HonestReader&) = delete;

  // Starts the two threads. Once.
  void start();
  // Waits, after `since`, until the honest reads have recovered (`run` reads in a row that
  // began after `since`, each answered within `goodMillis`) or `limit` has passed. Returns
  // the seconds from `since` to the first read of that run, or a negative number when they
  // did not recover within `limit`.
  double awaitRecovery(Clock::time_point since, std::chrono::seconds limit, size_t run = 10, double goodMillis = 1000);
  // Ends the threads; a read in progress is given up and not kept. Idempotent.
  void stop();
  // Every read kept so far, in the order they ended. From the owner's thread.
  std::vector<HonestRead> reads() const;

 private:
  void readLoop(bool fresh);

  Options options_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<HonestRead> reads_;
  std::vector<std::thread> threads_;
};

// The p50, p99 and largest of some reads' latencies (nearest rank), with how many there were
// and how many failed. A failed read counts at the time it took to fail.
struct LatencySummary {
  size_t count = 0;
  size_t failed = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;
};
LatencySummary summarize(const std::vector<HonestRead>& reads);

}  // namespace bench
