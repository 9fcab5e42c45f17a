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
