#include "platform/web/CurlTransferLoop.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/runtime/InFlightWork.h"

namespace platform::web {
namespace {

// libcurl's global state (and OpenSSL's under it) must be set up before any other thread
// exists, on the thread that will outlive the others: a static initializer runs on the main
// thread before main().
const bool kCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

// Idle connections kept for reuse, across hosts.
constexpr long kCachedConnections = 64;
// Easy handles kept for reuse; more are made when more transfers run at once.
constexpr size_t kIdleHandles = 16;
// The longest the loop sleeps without a sign of work; libcurl's own timers wake it sooner.
constexpr int kLongestWaitMs = 1000;

}  // namespace

CurlTransferLoop::CurlTransferLoop(size_t maxInFlight) : maxInFlight_(maxInFlight) {
  if (kCurlReady) {
    multi_ = curl_multi_init();
    share_ = curl_share_init();
  }
  if (multi_) curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kCachedConnections);
  // One thread uses the share, so it needs no locks. Connections and name lookups are shared
  // by the multi handle itself.
  if (share_) curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  thread_ = std::thread([this] { run(); });
}

CurlTransferLoop::~CurlTransferLoop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake();
  thread_.join();
  if (multi_) curl_multi_cleanup(multi_);
  if (share_) curl_share_cleanup(share_);
}

void CurlTransferLoop::start(Transfer transfer) {
  // The transfer is work in flight until its answer has been handed on.
  auto counted = std::make_shared<InFlightWork::Token>(InFlightWork::shared().begin());
  transfer.finished = [finished = std::move(transfer.finished), counted](CURL* easy, CURLcode result) {
    finished(easy, result);
    counted->release();
  };
  {
    std::lock_guard lock(mutex_);
    arrived_.push_back(std::move(transfer));
  }
  wake();
}

void CurlTransferLoop::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake();
}

void CurlTransferLoop::wake() {
  if (multi_) {
    curl_multi_wakeup(multi_);
  } else {
    noMultiWake_.notify_one();
  }
}

void CurlTransferLoop::run() {
  std::deque<Transfer> waiting;
  std::unordered_map<CURL*, Transfer> running;
  std::vector<CURL*> idle;
  const auto recycle = [&idle](CURL* easy) {
    if (idle.size() < kIdleHandles) {
      curl_easy_reset(easy);
      idle.push_back(easy);
    } else {
      curl_easy_cleanup(easy);
    }
  };
  bool stopping = false;
  while (!stopping) {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      for (Transfer& transfer : arrived_) waiting.push_back(std::move(transfer));
      arrived_.clear();
      tasks.swap(tasks_);
      stopping = stopping_;
    }
    for (std::function<void()>& task : tasks) task();
    if (stopping) break;

    while (!waiting.empty() && (maxInFlight_ == 0 || running.size() < maxInFlight_)) {
      Transfer transfer = std::move(waiting.front());
      waiting.pop_front();
      CURL* easy = nullptr;
      if (!idle.empty()) {
        easy = idle.back();
        idle.pop_back();
      } else if (multi_) {
        easy = curl_easy_init();
      }
      if (!easy) {
        transfer.finished(nullptr, CURLE_FAILED_INIT);
        continue;
      }
      transfer.setUp(easy);
      curl_easy_setopt(easy, CURLOPT_SHARE, share_);
      if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        transfer.finished(easy, CURLE_FAILED_INIT);
        recycle(easy);
        continue;
      }
      running.emplace(easy, std::move(transfer));
    }
    if (!multi_) {
      // libcurl could not be set up: every transfer fails as it comes.
      std::unique_lock lock(mutex_);
      noMultiWake_.wait(lock, [this] { return !arrived_.empty() || !tasks_.empty() || stopping_; });
      continue;
    }

    int active = 0;
    curl_multi_perform(multi_, &active);
    bool ended = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      const CURLcode result = message->data.result;
      curl_multi_remove_handle(multi_, easy);  // `message` is gone from here on
      auto done = running.extract(easy);
      if (!done.empty()) done.mapped().finished(easy, result);
      recycle(easy);
      ended = true;
    }
    // Places freed for waiting transfers: start them before sleeping.
    if (ended && !waiting.empty()) continue;
    curl_multi_poll(multi_, nullptr, 0, kLongestWaitMs, nullptr);
  }

  for (auto& [easy, transfer] : running) {
    curl_multi_remove_handle(multi_, easy);
    transfer.finished(nullptr, CURLE_ABORTED_BY_CALLBACK);
    curl_easy_cleanup(easy);
  }
  for (Transfer& transfer : waiting) transfer.finished(nullptr, CURLE_ABORTED_BY_CALLBACK);
  std::deque<Transfer> late;
  std::deque<std::function<void()>> lateTasks;
  {
    std::lock_guard lock(mutex_);
    late.swap(arrived_);
    lateTasks.swap(tasks_);
  }
  for (std::function<void()>& task : lateTasks) task();
  for (Transfer& transfer : late) transfer.finished(nullptr, CURLE_ABORTED_BY_CALLBACK);
  for (CURL* easy : idle) curl_easy_cleanup(easy);
}

}  // namespace platform::web
