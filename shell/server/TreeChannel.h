#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace shell {

// One published state of the window: its version, its tree document as JSON text and, when
// known, the change message that turns the document of version `version - 1` into it.
struct PublishedTree {
  uint64_t version = 0;
  std::shared_ptr<const std::string> json;
  std::shared_ptr<const std::string> changes;  // null: only the whole document will do
};

// Hands the latest tree document from the main thread to the server's threads, and tells
// the subscribers (the open event streams) of each newer one. Thread-safe.
class TreeChannel {
 public:
  using Listener = std::function<void(const PublishedTree&)>;

  // Keeps a listener subscribed while it lives; dropping it waits for a call under way.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(TreeChannel* channel, uint64_t id) : channel_(channel), id_(id) {}
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { reset(); }
    void reset();

   private:
    TreeChannel* channel_ = nullptr;
    uint64_t id_ = 0;
  };

  // Makes `tree` the latest and hands it to every listener, on this thread; versions must
  // grow (an older or equal one is ignored).
  void publish(PublishedTree tree);
  // The latest tree; version 0 with no text before the first publish.
  PublishedTree latest() const;

  // Calls `listener` with each tree published from now on, on the publishing thread, until
  // the subscription is dropped. The listener must not publish or subscribe; the channel
  // must outlive the subscription.
  [[nodiscard]] Subscription subscribe(Listener listener);

 private:
  mutable std::mutex mutex_;
  PublishedTree latest_;
  // Held while listeners are called, so that dropping a subscription waits for its call.
  std::mutex listenersMutex_;
  std::map<uint64_t, Listener> listeners_;
  uint64_t nextListener_ = 1;
};

}  // namespace shell
