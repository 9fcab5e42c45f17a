/*
 * Keeps one slot per open server-sent-event stream of tree documents, keyed by an id that never
 * repeats. The channel subscription made in the constructor sends each newer tree to every slot
 * that has a stream, and open() sends the latest tree once its stream exists. A per-slot "sent"
 * version keeps a document from going out twice when a publish and open() overlap.
 */
#include "shell/server/TreeStreams.h"

#include "shell/server/ShellAnswers.h"

namespace shell {

namespace net = platform::net;

TreeStreams::TreeStreams(TreeChannel& channel, size_t maxStreams, std::chrono::milliseconds keepAlive)
    : channel_(channel), maxStreams_(maxStreams), keepAlive_(keepAlive) {
  subscription_ = channel_.subscribe([this](const PublishedTree& tree) {
    std::lock_guard lock(mutex_);
    for (auto& [id, stream] : streams_) sendNewer(stream, tree);
  });
}

TreeStreams::~TreeStreams() { closeAll(); }

void TreeStreams::open(const net::Responder& responder) {
  uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    // After closeAll() every new stream is refused.
    if (closed_) return responder.send(errorAnswer(503, "the application is stopping"));
    if (streams_.size() >= maxStreams_) {
      return responder.send(errorAnswer(503, "too many open streams (at most " + std::to_string(maxStreams_) + ")"));
    }
    // The slot is taken before the stream exists: opening it may already end it.
    id = nextStream_++;
    streams_.emplace(id, Stream{});
  }
  net::StreamOptions options;
  options.fields.set("Content-Type", "text/event-stream");
  options.fields.set("X-Accel-Buffering", "no");
  securePageAnswer(options.fields);
  options.heartbeat = ": keep-alive\n\n";
  options.heartbeatInterval = keepAlive_;
  // Frees the slot when the reader goes, so a later request can take it.
  options.onClosed = [this, id] {
    std::lock_guard lock(mutex_);
    streams_.erase(id);
  };
  auto stream = responder.stream(std::move(options));
  std::lock_guard lock(mutex_);
  const auto slot = streams_.find(id);
  // onClosed may already have erased the slot while the stream was being opened; then nothing more
  // is done.
  if (slot == streams_.end()) return;
  if (!stream) {
    streams_.erase(slot);
    return;
  }
  slot->second.stream = std::move(stream);
  // The channel sets its latest tree before calling listeners, so a tree published during opening
  // arrives here or through the subscription, and sendNewer sends it once.
  sendNewer(slot->second, channel_.latest());
}

void TreeStreams::closeAll() {
  subscription_.reset();
  std::map<uint64_t, Stream> open;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The streams are copied and closed outside mutex_, which each stream's onClosed also takes.
    open = streams_;
  }
  for (auto& [id, stream] : open) {
    if (stream.stream) stream.stream->close();
  }
}

void TreeStreams::sendNewer(Stream& stream, const PublishedTree& tree) {
  // Skips slots still being opened and the version-0 tree that has no text yet.
  if (!stream.stream || !tree.json || tree.version <= stream.sent) return;
  stream.sent = tree.version;
  std::string message = "id: " + std::to_string(tree.version) + "\nevent: tree\ndata: ";
  message += *tree.json;
  message += "\n\n";
  stream.stream->send(std::move(message));
}

}  // namespace shell
