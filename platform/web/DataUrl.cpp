/*
 * Decodes data: addresses. The header before the first comma gives the media type and says whether
 * the percent-decoded payload is base64; decodeBase64() then undoes it through a table from byte
 * to 6-bit value.
 */
#include "platform/web/DataUrl.h"

#include <array>
#include <cstdint>

#include "platform/web/Ascii.h"
#include "platform/web/Url.h"

namespace platform::web {
namespace {

using ascii::isBlank;
using ascii::startsWithIgnoringCase;



// Each byte maps to its index in the alphabet, or to -1 when it is not a base64 symbol.
constexpr std::array<int8_t, 256> makeBase64Table() {
  std::array<int8_t, 256> table{};
  for (auto& value : table) value = -1;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kBase64 = makeBase64Table();

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
  std::string symbols;
  symbols.reserve(text.size());
  for (char c : text) {
    if (!isBlank(c)) symbols += c;
  }
  // Padding is stripped only from a whole group of four, and at most two "=" go; any other "="
  // fails the table lookup below.
  if (symbols.size() % 4 == 0 && !symbols.empty() && symbols.back() == '=') {
    symbols.pop_back();
    if (symbols.back() == '=') symbols.pop_back();
  }
  // One leftover symbol holds 6 bits, too few for a byte. Two or three leftover symbols yield one
  // or two bytes, and their spare bits are dropped.
  if (symbols.size() % 4 == 1) return std::nullopt;

  std::string out;
  out.reserve(symbols.size() / 4 * 3 + 2);
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : symbols) {
    const int value = kBase64[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

std::optional<DataUrlContent> decodeDataUrl(std::string_view address) {
  if (!startsWithIgnoringCase(address, "data:")) return std::nullopt;
  const std::string_view rest = address.substr(5);
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = rest.substr(0, comma);

  std::optional<std::string> data = percentDecode(rest.substr(comma + 1));
  if (!data) return std::nullopt;

  DataUrlContent content;
  content.mediaType = std::string(header.substr(0, header.find(';')));
  const size_t lastSemicolon = header.rfind(';');
  // Only a last parameter of exactly "base64", in any case, counts. For "text/plain;base64" the
  // semicolon sits at 10 and 17 − 10 − 1 is 6, while ";base64x" fails.
  const bool base64 = lastSemicolon != std::string_view::npos &&
                      startsWithIgnoringCase(header.substr(lastSemicolon + 1), "base64") &&
                      header.size() - lastSemicolon - 1 == 6;
  if (base64) {
    std::optional<std::string> decoded = decodeBase64(*data);
    if (!decoded) return std::nullopt;
    content.bytes = std::move(*decoded);
  } else {
    content.bytes = std::move(*data);
  }
  return content;
}

}  // namespace platform::web
