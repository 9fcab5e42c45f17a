#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wrenfold {

// Unicode text helpers for matching search terms, over utf8proc. Plain functions of their
// arguments: any thread.

// `text` in canonical composed form (NFC), so that canonically equivalent texts ("é" as one
// code point, or "e" followed by a combining acute accent) become the same bytes. None when
// `text` is not valid UTF-8. ASCII text comes back unchanged without a copy through utf8proc.
std::optional<std::string> canonicalForm(std::string_view text);

// The byte offsets at which the user-perceived characters (extended grapheme clusters) of
// `text` end, in increasing order; the last is text.size(). Empty for empty text. `text` must
// be valid UTF-8 (as canonicalForm gives); an invalid byte ends a character of its own.
std::vector<size_t> graphemeClusterEnds(std::string_view text);

// Whether every byte of `text` is ASCII and no carriage return is directly followed by a line
// feed: then every byte is a user-perceived character of its own.
bool isSingleByteCharacters(std::string_view text);

// `text` without the blanks and line breaks at both ends (tab, line feed, vertical tab, form
// feed, carriage return, U+0085, and the separators of categories Zs, Zl and Zp). Inner
// blanks stay. Trimming stops at bytes that are not valid UTF-8.
std::string_view trimmedOfBlanks(std::string_view text);

}  // namespace wrenfold
