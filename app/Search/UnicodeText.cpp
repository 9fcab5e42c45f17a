/*
 * Wraps utf8proc for search text. canonicalForm gives NFC and passes ASCII through untouched.
 * graphemeClusterEnds walks code points with utf8proc's stateful break rule. trimmedOfBlanks
 * decodes forwards from the start and backwards from the end, using previousStart to step back one
 * code point at a time.
 */
#include "app/Search/UnicodeText.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace wrenfold {
namespace {

bool isAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool isBlank(utf8proc_int32_t codepoint) {
  // These controls and U+0085 are not in categories Zs, Zl or Zp, so they are listed by value.
  if ((codepoint >= 0x09 && codepoint <= 0x0D) || codepoint == 0x85) return true;
  const utf8proc_category_t category = utf8proc_category(codepoint);
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

const utf8proc_uint8_t* bytes(std::string_view text) { return reinterpret_cast<const utf8proc_uint8_t*>(text.data()); }

// The code point starting at `offset` and its length in bytes; length 0 at an invalid byte.
std::pair<utf8proc_int32_t, size_t> decodeAt(std::string_view text, size_t offset) {
  utf8proc_int32_t codepoint = -1;
  const utf8proc_ssize_t length =
      utf8proc_iterate(bytes(text) + offset, static_cast<utf8proc_ssize_t>(text.size() - offset), &codepoint);
  // utf8proc_iterate reports an error with a negative result, which becomes length 0.
  if (length <= 0 || codepoint < 0) return {-1, 0};
  return {codepoint, static_cast<size_t>(length)};
}

// The start of the code point that ends at `end` (one past its last byte), when the bytes
// before `end` end in a valid sequence.
std::optional<size_t> previousStart(std::string_view text, size_t end) {
  size_t start = end;
  // A UTF-8 sequence has at most four bytes; bytes of the form 10xxxxxx only continue a sequence.
  for (int back = 0; back < 4 && start > 0; ++back) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
      const auto [codepoint, length] = decodeAt(text, start);
      // The lead byte's sequence must end exactly at `end`; a lead byte whose sequence falls short
      // of `end` or runs past it gives none.
      if (length > 0 && start + length == end) return start;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> canonicalForm(std::string_view text) {
  // ASCII text is already in NFC.
  if (isAscii(text)) return std::string(text);
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length = utf8proc_map(bytes(text), static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                                               static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  // Frees the buffer from utf8proc_map on both returns below.
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
  // A negative length is utf8proc's error code, here for invalid UTF-8.
  if (length < 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length));
}

std::vector<size_t> graphemeClusterEnds(std::string_view text) {
  std::vector<size_t> ends;
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  size_t offset = 0;
  while (offset < text.size()) {
    auto [codepoint, length] = decodeAt(text, offset);
    if (length == 0) {
      // An invalid byte stands alone: it ends the character before it and its own.
      if (offset > 0 && (ends.empty() || ends.back() != offset)) ends.push_back(offset);
      ends.push_back(offset + 1);
      offset += 1;
      // Resets so the next code point starts a new character with fresh break state.
      previous = -1;
      state = 0;
      continue;
    }
    // The state carries across calls, so breaks that depend on earlier code points, such as pairs
    // of regional indicators, come out right.
    if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codepoint, &state)) ends.push_back(offset);
    previous = codepoint;
    offset += length;
  }
  // The last end is text.size() unless an invalid final byte already recorded it.
  if (!text.empty() && (ends.empty() || ends.back() != text.size())) ends.push_back(text.size());
  return ends;
}

bool isSingleByteCharacters(std::string_view text) {
  // CR followed by LF is one grapheme cluster, so those two bytes would not be separate
  // characters.
  return isAscii(text) && text.find("\r\n") == std::string_view::npos;
}

std::string_view trimmedOfBlanks(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const auto [codepoint, length] = decodeAt(text, begin);
    if (length == 0 || !isBlank(codepoint)) break;
    begin += length;
  }
  size_t end = text.size();
  while (end > begin) {
    const std::optional<size_t> start = previousStart(text, end);
    // Stops at an invalid sequence, or at a code point reaching back into what the forward pass
    // already trimmed.
    if (!start || *start < begin || !isBlank(decodeAt(text, *start).first)) break;
    end = *start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace wrenfold
