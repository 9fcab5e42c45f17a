#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::web {

// One thread that drives libcurl transfers through one multi handle, so that transfers share
// connections (an idle one is kept for the next transfer to its host, and HTTP/2 carries many
// at once over one), name lookups and TLS sessions, and no transfer holds a thread while it
// waits. At most `maxInFlight` transfers run at once (0: no bound); later ones wait their turn
// in the order started, and libcurl's clocks for a transfer (its deadlines) run only from its
// own start.
//
// Every libcurl call on the loop's handles happens on the loop's thread. Thread-safe.
// Destroying the loop ends the transfers not yet finished, each `finished` still called once
// (with CURLE_ABORTED_BY_CALLBACK), and joins the thread.
class CurlTransferLoop {
 public:
  struct Transfer {
    // Sets the transfer up on an easy handle fresh or reset; on the loop's thread.
    std::function<void(CURL* easy)> setUp;
    // Called exactly once on the loop's thread when the transfer has ended, with its result.
    // `easy` may be read (curl_easy_getinfo) during the call and is reused after it; it is null
    // when the transfer never started (no handle could be made, or the loop ended first). Must
    // return quickly: every other transfer waits meanwhile.
    std::function<void(CURL* easy, CURLcode result)> finished;
  };

  explicit CurlTransferLoop(size_t maxInFlight);
  ~CurlTransferLoop();
  CurlTransferLoop(const CurlTransferLoop&) = delete;
  CurlTransferLoop& operator=(const CurlTransferLoop&) = delete;

  // Queues `transfer` and returns at once; it starts on the loop's thread once a place is free.
  void start(Transfer transfer);
  // Runs `task` on the loop's thread soon, never inside this call; it must return quickly. A
  // task posted while the loop ends still runs.
  void post(std::function<void()> task);

 private:
  void run();
  void wake();

  const size_t maxInFlight_;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  std::mutex mutex_;
  std::deque<Transfer> arrived_;              // guarded by mutex_
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
  bool stopping_ = false;                     // guarded by mutex_
  std::condition_variable noMultiWake_;       // the loop's wake-up when multi_ is null
  std::thread thread_;
};

}  // namespace platform::web
