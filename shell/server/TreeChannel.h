#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace shell {

// One published state of the window: its version and its tree document as JSON text.
struct PublishedTree {
  uint64_t version = 0;
  std::shared_ptr<const std::string> json;
};

// Hands the latest tree document from the main thread to the server's threads, and wakes
// the streams waiting for a newer one. Thread-safe.
class TreeChannel {
 public:
  // Makes `tree` the latest; versions must grow (an older or equal one is ignored).
  void publish(PublishedTree tree);
  // The latest tree; version 0 with no text before the first publish.
  PublishedTree latest() const;

  // Waits until a tree newer than `version` is published, the channel closes, or `timeout`
  // passes. Returns the newer tree, or none (closed or timed out: see isClosed()).
  std::optional<PublishedTree> waitNewerThan(uint64_t version, std::chrono::milliseconds timeout) const;

  // Wakes every waiter for good; later waits return at once.
  void close();
  bool isClosed() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  PublishedTree latest_;
  bool closed_ = false;
};

}  // namespace shell
