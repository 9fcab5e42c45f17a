#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/net/Responder.h"
#include "shell/server/TreeChannel.h"

namespace shell {

// The open event streams of tree documents: the latest document first, then each newer one
// as it is published, and a keep-alive comment when quiet. At most `maxStreams` are open;
// a request past that is answered 503 at once, and a slot is free again the moment its
// reader has gone. Thread-safe: open() on a server thread, publishing on the main thread.
class TreeStreams {
 public:
  // `channel` must outlive this object.
  TreeStreams(TreeChannel& channel, size_t maxStreams, std::chrono::milliseconds keepAlive);
  ~TreeStreams();
  TreeStreams(const TreeStreams&) = delete;
  TreeStreams& operator=(const TreeStreams&) = delete;

  // Answers a GET of the stream: a new stream, or 503 when all slots are taken.
  void open(const platform::net::Responder& responder);
  // Ends every stream and stops following the channel; later open() calls are refused.
  void closeAll();

 private:
  struct Stream {
    std::shared_ptr<platform::net::ResponseStream> stream;  // null while it is being opened
    uint64_t sent = 0;                                      // the last version sent
  };
  // Sends `tree` on `stream` when it is newer than what the stream had. Under mutex_.
  static void sendNewer(Stream& stream, const PublishedTree& tree);

  TreeChannel& channel_;
  const size_t maxStreams_;
  const std::chrono::milliseconds keepAlive_;
  std::mutex mutex_;
  std::map<uint64_t, Stream> streams_;
  uint64_t nextStream_ = 0;
  bool closed_ = false;
  TreeChannel::Subscription subscription_;
};

}  // namespace shell
