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
    } else if (pending_.size() < kMaxEventBytes) {
      pending_ += c;
    } else {
      overlong_ = true;
    }
  }
}

void EventStreamParser::restart() {
  pending_.clear();
  afterCarriageReturn_ = false;
  event_.clear();
  data_.clear();
  hasData_ = false;
  hasId_ = false;
  overlong_ = false;
}

void EventStreamParser::line(std::string_view text) {
  if (text.empty()) {
    if (hasData_ && !overlong_) dispatch_({lastId_, event_.empty() ? "message" : event_, data_, hasId_});
    event_.clear();
    data_.clear();
    hasData_ = false;
    hasId_ = false;
    overlong_ = false;
    return;
  }
  if (overlong_) return;
  if (text.front() == ':') return;
  const size_t colon = text.find(':');
  const std::string_view field = text.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (field == "data") {
    if (data_.size() + value.size() + 1 > kMaxEventBytes) {
      overlong_ = true;
      data_.clear();
      return;
    }
    if (hasData_) data_ += '\n';
    data_ += value;
    hasData_ = true;
  } else if (field == "event") {
    event_ = value;
  } else if (field == "id" && value.size() <= kMaxIdBytes && value.find('\0') == std::string_view::npos) {
    lastId_ = value;
    hasId_ = true;
  }
}

}  // namespace platform::services
