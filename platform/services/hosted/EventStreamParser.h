#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::services {

// One event of a server-sent event stream.
struct StreamEvent {
  std::string id;      // the last "id:" seen, carried over from earlier events
  std::string event;   // "message" when the event named none
  std::string data;    // the "data:" lines joined with "\n"
  bool ownId = false;  // whether the event had an "id:" line of its own
};

// Parses a text/event-stream body fed in pieces of any size (lines may be split anywhere, and
// end with "\n", "\r\n" or "\r"). Comments (": keep-alive") and unknown fields are skipped; an
// event is dispatched at its blank line when it has data. An event with a line or data longer
// than kMaxEventBytes is dropped whole, and an id longer than kMaxIdBytes is ignored (memory
// stays bounded whatever the stream sends). Not thread-safe.
class EventStreamParser {
 public:
  static constexpr size_t kMaxEventBytes = 1 << 20;
  static constexpr size_t kMaxIdBytes = 256;

  explicit EventStreamParser(std::function<void(const StreamEvent&)> dispatch) : dispatch_(std::move(dispatch)) {}

  void feed(std::string_view piece);
  // Forgets a line or event left unfinished (a stream opened again), keeping the last id.
  void restart();
  // The id of the last event seen, to resume from when the stream is opened again.
  const std::string& lastEventId() const { return lastId_; }

 private:
  void line(std::string_view text);

  std::function<void(const StreamEvent&)> dispatch_;
  std::string pending_;
  bool afterCarriageReturn_ = false;
  std::string event_;
  std::string data_;
  bool hasData_ = false;
  bool hasId_ = false;
  bool overlong_ = false;  // the event being read went past kMaxEventBytes
  std::string lastId_;
};

}  // namespace platform::services
