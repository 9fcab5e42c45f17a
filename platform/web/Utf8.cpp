#include "platform/web/Utf8.h"

#include <cstdint>
#include <cstring>

namespace platform::web {
namespace {

// The length of the well-formed sequence that starts at `p` (1 for ASCII), or 0 when none does.
int sequenceLength(const uint8_t* p, const uint8_t* end) {
  const uint8_t lead = *p;
  if (lead < 0x80) return 1;
  int length;
  uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (end - p < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 2; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Runs of ASCII are the common case in markup: skips them eight bytes at a time.
const uint8_t* skipAscii(const uint8_t* p, const uint8_t* end) {
  while (end - p >= 8) {
    uint64_t block;
    std::memcpy(&block, p, 8);
    if (block & 0x8080808080808080ull) break;
    p += 8;
  }
  return p;
}

// Walks `bytes`, counting bytes outside well-formed sequences; stops at the first such byte
// when `firstOnly`.
size_t walk(std::string_view bytes, bool firstOnly) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* end = p + bytes.size();
  size_t invalid = 0;
  while (p < end) {
    p = skipAscii(p, end);
    if (p == end) break;
    const int length = sequenceLength(p, end);
    if (length > 0) {
      p += length;
      continue;
    }
    ++invalid;
    if (firstOnly) break;
    ++p;
  }
  return invalid;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) { return walk(bytes, true) == 0; }

size_t countInvalidUtf8Bytes(std::string_view bytes) { return walk(bytes, false); }

}  // namespace platform::web
