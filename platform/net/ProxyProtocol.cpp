#include "platform/net/ProxyProtocol.h"

#include <array>
#include <vector>

namespace platform::net {
namespace {

using Status = ProxyHeaderRead::Status;

constexpr std::string_view kV1Start = "PROXY ";
constexpr std::string_view kV2Signature("\r\n\r\n\0\r\nQUIT\n", 12);
constexpr size_t kV2FixedBytes = 16;

ProxyHeaderRead malformed(std::string problem) { return {Status::Malformed, {}, std::move(problem)}; }
ProxyHeaderRead complete(size_t length, std::optional<IpAddress> client = std::nullopt) {
  return {Status::Complete, {length, client}, {}};
}

// Whether `bytes` and `start` agree as far as both go.
bool agrees(std::string_view bytes, std::string_view start) {
  return bytes.substr(0, start.size()) == start.substr(0, bytes.size());
}

bool isPort(std::string_view text) {
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

ProxyHeaderRead readV1(std::string_view bytes) {
  const std::string_view window = bytes.substr(0, kProxyV1MaxBytes);
  const size_t end = window.find_first_of("\r\n");
  if (end == std::string_view::npos || (end + 1 == window.size() && window[end] == '\r')) {
    if (window.size() >= kProxyV1MaxBytes) return malformed("a PROXY line longer than 107 bytes");
    return {Status::Incomplete, {}, {}};
  }
  if (window[end] != '\r' || window[end + 1] != '\n') return malformed("a PROXY line not ended by CRLF");
  const std::string_view line = window.substr(0, end);
  std::vector<std::string_view> words;
  for (size_t at = 0;;) {
    const size_t space = line.find(' ', at);
    words.push_back(line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at));
    if (space == std::string_view::npos) break;
    at = space + 1;
  }
  const size_t length = end + 2;
  if (words.size() >= 2 && words[1] == "UNKNOWN") return complete(length);
  if (words.size() != 6 || (words[1] != "TCP4" && words[1] != "TCP6")) {
    return malformed("a PROXY line that is not \"PROXY TCP4|TCP6 SOURCE DESTINATION SPORT DPORT\" nor UNKNOWN");
  }
  const bool four = words[1] == "TCP4";
  const auto source = four ? IpAddress::parseV4(words[2]) : IpAddress::parseV6(words[2]);
  const auto destination = four ? IpAddress::parseV4(words[3]) : IpAddress::parseV6(words[3]);
  if (!source || !destination) return malformed("a PROXY line whose addresses are not " + std::string(words[1]));
  if (!isPort(words[4]) || !isPort(words[5])) return malformed("a PROXY line whose ports are not 0-65535");
  return complete(length, source);
}

ProxyHeaderRead readV2(std::string_view bytes) {
  if (bytes.size() < kV2FixedBytes) return {Status::Incomplete, {}, {}};
  const auto byte = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
  const uint8_t versionAndCommand = byte(12);
  if ((versionAndCommand >> 4) != 2) return malformed("a PROXY v2 header of another version");
  const uint8_t command = versionAndCommand & 0x0f;
  if (command > 1) return malformed("a PROXY v2 header with an unknown command");
  const uint8_t family = byte(13) >> 4;
  const uint8_t transport = byte(13) & 0x0f;
  if (family > 3 || transport > 2) return malformed("a PROXY v2 header with an unknown address family");
  const size_t length = kV2FixedBytes + (size_t{byte(14)} << 8 | byte(15));
  if (length > kProxyV2MaxBytes) {
    return malformed("a PROXY v2 header of " + std::to_string(length) + " bytes (at most " +
                     std::to_string(kProxyV2MaxBytes) + " are read)");
  }
  if (bytes.size() < length) return {Status::Incomplete, {}, {}};
  // LOCAL: the proxy speaks for itself (a health check); whatever address follows is ignored.
  if (command == 0 || transport == 0) return complete(length);
  if (family == 1) {
    if (length < kV2FixedBytes + 12) return malformed("a PROXY v2 header too short for its IPv4 addresses");
    return complete(length, IpAddress::v4({byte(16), byte(17), byte(18), byte(19)}));
  }
  if (family == 2) {
    if (length < kV2FixedBytes + 36) return malformed("a PROXY v2 header too short for its IPv6 addresses");
    std::array<uint8_t, 16> source{};
    for (size_t i = 0; i < 16; ++i) source[i] = byte(16 + i);
    return complete(length, IpAddress::v6(source));
  }
  // AF_UNSPEC or AF_UNIX: no IP address to name.
  return complete(length);
}

}  // namespace

ProxyHeaderRead readProxyHeader(std::string_view bytes) {
  if (bytes.empty()) return {Status::Incomplete, {}, {}};
  if (agrees(bytes, kV1Start))
    return bytes.size() < kV1Start.size() ? ProxyHeaderRead{Status::Incomplete, {}, {}} : readV1(bytes);
  if (agrees(bytes, kV2Signature)) {
    return bytes.size() < kV2Signature.size() ? ProxyHeaderRead{Status::Incomplete, {}, {}} : readV2(bytes);
  }
  return {Status::Absent, {}, {}};
}

}  // namespace platform::net
