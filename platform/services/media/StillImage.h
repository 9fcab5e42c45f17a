#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::services {

// Still pictures for the screen, with FFmpeg's libraries. Thread-safe; blocking: call off the
// main thread.
class StillImage {
 public:
  // The PNG `png` scaled down, keeping its proportions, so that neither side exceeds
  // `maxSide` pixels (at least 1 pixel a side), as PNG bytes; a picture that fits already is
  // returned unchanged; a scaled one has no transparency. None when `png` is not a decodable PNG or `maxSide` is not positive.
  static std::optional<std::string> fitPng(std::string_view png, int maxSide);
};

}  // namespace platform::services
