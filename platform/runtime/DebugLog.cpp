#include "platform/runtime/DebugLog.h"

#include <cstdio>

namespace platform {
namespace {

std::mutex& sinkMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

DebugLog::Sink& currentSink() {
  static DebugLog::Sink* sink = new DebugLog::Sink();
  return *sink;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char buffer[12];
          std::snprintf(buffer, sizeof buffer, "\\u{%X}", byte);
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

DebugLog::Sink DebugLog::setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  Sink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

void DebugLog::writeLine(const std::string& line) {
  std::lock_guard lock(sinkMutex());
  if (currentSink()) {
    currentSink()(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

DebugLogCapture::DebugLogCapture() {
  previous_ = DebugLog::setSink([this](const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  });
}

DebugLogCapture::~DebugLogCapture() { DebugLog::setSink(std::move(previous_)); }

std::vector<std::string> DebugLogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace platform
