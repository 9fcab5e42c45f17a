#include <algorithm>
#include <charconv>
#include <cstdint>

#include "platform/net/HttpResponse.h"

namespace platform::net {
namespace {

// A whole decimal number, nothing else; none for an empty or signed text or an overflow.
std::optional<uint64_t> number(std::string_view text) {
  uint64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ByteRangeRequest parseByteRange(std::optional<std::string_view> range, uint64_t size) {
  using Kind = ByteRangeRequest::Kind;
  constexpr std::string_view kUnit = "bytes=";
  if (!range || range->substr(0, kUnit.size()) != kUnit) return {};
  const std::string_view ranges = range->substr(kUnit.size());
  const size_t dash = ranges.find('-');
  if (dash == std::string_view::npos || ranges.find(',') != std::string_view::npos) return {};
  const std::string_view firstText = ranges.substr(0, dash), lastText = ranges.substr(dash + 1);
  if (firstText.empty()) {
    // "-N": the last N bytes.
    const auto suffix = number(lastText);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return {Kind::Unsatisfiable, 0, 0};
    const uint64_t length = std::min(*suffix, size);
    return {Kind::Part, size - length, length};
  }
  const auto first = number(firstText);
  const auto last = lastText.empty() ? std::optional<uint64_t>(UINT64_MAX) : number(lastText);
  if (!first || !last || *last < *first) return {};
  if (*first >= size) return {Kind::Unsatisfiable, 0, 0};
  return {Kind::Part, *first, std::min(*last, size - 1) - *first + 1};
}

std::string contentRange(const ByteRangeRequest& request, uint64_t size) {
  if (request.kind != ByteRangeRequest::Kind::Part) return "bytes */" + std::to_string(size);
  return "bytes " + std::to_string(request.offset) + "-" + std::to_string(request.offset + request.length - 1) + "/" +
         std::to_string(size);
}

}  // namespace platform::net
