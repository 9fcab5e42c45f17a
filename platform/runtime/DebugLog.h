#pragma once

#include <concepts>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/runtime/QuotedText.h"

namespace platform {

// The debug output: one line per event, never shown to the user. Text items are written in
// quoted form, other items plainly, separated by one space. Thread-safe.
class DebugLog {
 public:
  using Sink = std::function<void(const std::string& line)>;

  // Where lines go; standard error when none is set. Returns the previous sink.
  static Sink setSink(Sink sink);
  static void writeLine(const std::string& line);

  template <typename... Items>
  static void write(const Items&... items) {
    std::string line;
    (append(line, items), ...);
    writeLine(line);
  }

 private:
  static void separate(std::string& line) {
    if (!line.empty()) line += ' ';
  }
  static void append(std::string& line, std::string_view text) {
    separate(line);
    line += quoted(text);
  }
  static void append(std::string& line, const std::string& text) { append(line, std::string_view(text)); }
  static void append(std::string& line, const char* text) { append(line, std::string_view(text)); }
  static void append(std::string& line, bool value) {
    separate(line);
    line += value ? "true" : "false";
  }
  template <typename Number>
  requires std::is_arithmetic_v<Number>
  static void append(std::string& line, Number value) {
    separate(line);
    line += std::to_string(value);
  }
};

// Collects debug lines while it lives, instead of writing them out (tests).
class DebugLogCapture {
 public:
  DebugLogCapture();
  ~DebugLogCapture();
  DebugLogCapture(const DebugLogCapture&) = delete;
  DebugLogCapture& operator=(const DebugLogCapture&) = delete;

  std::vector<std::string> lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  DebugLog::Sink previous_;
};

}  // namespace platform
