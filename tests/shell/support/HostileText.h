#pragma once

// Texts a device, a page or a service may send to steer the operator's terminal, and a check
// that a command's output holds none of them raw.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/QuotedText.h"

namespace testsupport {

struct HostileText {
  const char* name;
  std::string text;
  bool keyable;  // the tree's keys take it (keys refuse ASCII controls)
};

inline const std::vector<HostileText>& hostileTexts() {
  static const std::vector<HostileText> texts = {
      {"CSI clear screen", "\x1b[2J\x1b[H", false},
      {"OSC window title", "\x1b]0;owned\x07", false},
      {"carriage return", "ok\rEVIL", false},
      {"bell", "\x07", false},
      {"C1 CSI",
       "\xc2\x9b"
       "31m",
       true},
      {"right-to-left override",
       "\xe2\x80\xae"
       "fdp_exe",
       true},
      {"line separator",
       "a\xe2\x80\xa8"
       "b",
       true},
  };
  return texts;
}

// Every hostile text in one, for fields that take them all; `keyable` keeps only those a key
// takes. Invalid UTF-8 is not among them: JSON text cannot carry it (see kInvalidUtf8).
inline std::string allHostile(bool keyable = false) {
  std::string all;
  for (const HostileText& hostile : hostileTexts()) {
    if (!keyable || hostile.keyable) all += hostile.text;
  }
  return all;
}

// Bytes outside UTF-8, with a raw C1 CSI among them: only raw channels carry them (a header, an
// error body that is not JSON).
inline const std::string kInvalidUtf8 =
    "\xff\x9b"
    "31m\xc0\xaf";

// Why `output` could steer a terminal: the first control character other than the newline,
// DEL, C1 control, bidirectional control, line or paragraph separator, or byte outside
// well-formed UTF-8; none when there is none.
inline std::optional<std::string> steeringIn(std::string_view output) {
  for (size_t at = 0; at < output.size();) {
    char32_t point = 0;
    const size_t length = platform::utf8SequenceAt(output, at, point);
    if (length == 0) return "a byte outside UTF-8 at " + std::to_string(at);
    const bool control = (point < 0x20 && point != '\n') || (point >= 0x7F && point <= 0x9F);
    const bool bidi = point == 0x061C || point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
                      (point >= 0x2066 && point <= 0x2069);
    const bool separator = point == 0x2028 || point == 0x2029;
    if (control || bidi || separator) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
      return std::string(name) + " at byte " + std::to_string(at);
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace testsupport
