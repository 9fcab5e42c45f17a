#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/Responder.h"
#include "platform/runtime/Result.h"
#include "service/push/KeptPushes.h"
#include "service/push/PushHub.h"

namespace service::push {

// One device's push stream over an HTTP answer. A device that reconnects (naming the last push
// it had) is first sent the kept pushes it missed, then every new push of its topic: each once,
// in order. New pushes that arrive before it is attached and replayed are held, then sent.
//
// Thread-safe: the listener sends, a database worker hands over the replay, the server's
// threads attach and close. Nothing here blocks.
class PushStream final : public PushSubscriber {
 public:
  enum class Start { live, afterReplay };
  // New pushes held while the stream waits for its answer or its replay; one more ends the
  // stream (the device reconnects and has them replayed).
  static constexpr size_t kMaxHeld = 256;

  explicit PushStream(Start start) : replayed_(start == Start::live) {}

  // The answer the events go to; sends it the opening comment. Once.
  void attach(std::shared_ptr<platform::net::ResponseStream> answer);
  // The replay read for a stream started afterReplay: its pushes go out first, then the held
  // ones it does not already hold, and the stream is live. A failed read ends the stream: the
  // device reconnects and asks again. Once.
  void replayed(const platform::Result<Replay>& replay);

  bool send(int64_t id, const std::string& event) override;
  void close() override;

 private:
  // Sends the replay and what was held once both the answer and the replay are in.
  void releaseLocked();
  void endLocked();

  std::mutex mutex_;
  std::shared_ptr<platform::net::ResponseStream> answer_;
  bool replayed_;
  bool ended_ = false;
  bool overflowed_ = false;
  std::vector<KeptPush> replay_;
  std::vector<KeptPush> held_;
  // Pushes up to this id were replayed or deliberately left out: a live one is a duplicate.
  int64_t seenUpTo_ = 0;
};

}  // namespace service::push
