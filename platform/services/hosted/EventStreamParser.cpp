#include "platform/services/hosted/EventStreamParser.h"

namespace platform::services {

void EventStreamParser::feed(std::string_view piece) {
  for (char c : piece) {
    if (afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      if (c == '\n') continue;  // the second half of "\r\n"
    }
    if (c == '\r' || c == '\n') {
      afterCarriageReturn_ = c == '\r';
      line(pending_);
      pending_.clear();
    } else {
      pending_ += c;
    }
  }
}

void EventStreamParser::restart() {
  pending_.clear();
  afterCarriageReturn_ = false;
  event_.clear();
  data_.clear();
  hasData_ = false;
}

void EventStreamParser::line(std::string_view text) {
  if (text.empty()) {
    if (hasData_) dispatch_({lastId_, event_.empty() ? "message" : event_, data_});
    event_.clear();
    data_.clear();
    hasData_ = false;
    return;
  }
  if (text.front() == ':') return;
  const size_t colon = text.find(':');
  const std::string_view field = text.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field == "data") {
    if (hasData_) data_ += '\n';
    data_ += value;
    hasData_ = true;
  } else if (field == "event") {
    event_ = value;
  } else if (field == "id" && value.find('\0') == std::string_view::npos) {
    lastId_ = value;
  }
}

}  // namespace platform::services
