#include "platform/net/IpAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace platform::net {
namespace {

// The longest IPv6 text: eight groups with an IPv4 tail, "ffff:…:ffff:255.255.255.255".
constexpr size_t kLongestV6Text = 45;

bool isMapped(const std::array<uint8_t, 16>& bytes) {
  static constexpr std::array<uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin());
}

// A decimal number of at most `maxDigits` digits without a leading zero (but "0" itself).
std::optional<unsigned> plainNumber(std::string_view text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

IpAddress IpAddress::v4(const std::array<uint8_t, 4>& bytes) {
  IpAddress address;
  std::copy(bytes.begin(), bytes.end(), address.bytes_.begin());
  return address;
}

IpAddress IpAddress::v6(const std::array<uint8_t, 16>& bytes) {
  if (isMapped(bytes)) return v4({bytes[12], bytes[13], bytes[14], bytes[15]});
  IpAddress address;
  address.v4_ = false;
  address.bytes_ = bytes;
  return address;
}

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  if (text.find(':') != std::string_view::npos) return parseV6(text);
  return parseV4(text);
}

std::optional<IpAddress> IpAddress::parseV4(std::string_view text) {
  std::array<uint8_t, 4> bytes{};
  for (size_t i = 0; i < 4; ++i) {
    const size_t dot = text.find('.');
    const bool last = i == 3;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const auto number = plainNumber(text.substr(0, dot), 3);
    if (!number || *number > 255) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(*number);
    if (!last) text.remove_prefix(dot + 1);
  }
  return v4(bytes);
}

std::optional<IpAddress> IpAddress::parseV6(std::string_view text) {
  if (text.empty() || text.size() > kLongestV6Text) return std::nullopt;
  char terminated[kLongestV6Text + 1] = {};
  std::memcpy(terminated, text.data(), text.size());
  std::array<uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET6, terminated, bytes.data()) != 1) return std::nullopt;
  return v6(bytes);
}

std::string IpAddress::text() const {
  char out[INET6_ADDRSTRLEN] = {};
  if (::inet_ntop(v4_ ? AF_INET : AF_INET6, bytes_.data(), out, sizeof out) == nullptr) return {};
  return out;
}

// --- sets of addresses -------------------------------------------------------------------

Result<AddressSet> AddressSet::parse(const std::vector<std::string>& entries) {
  AddressSet set;
  for (const std::string& entry : entries) {
    const size_t slash = entry.find('/');
    const std::string_view text(entry);
    const auto address = IpAddress::parse(text.substr(0, slash));
    if (!address) return invalid("\"" + entry + "\" is not an IP address or an address/prefix range");
    // Written as IPv6 but held as IPv4: its prefix counted the 96 bits of the mapping.
    const bool mapped = address->isV4() && text.substr(0, slash).find(':') != std::string_view::npos;
    const unsigned bits = mapped ? 128 : static_cast<unsigned>(address->size() * 8);
    unsigned written = bits;
    if (slash != std::string::npos) {
      const auto number = plainNumber(text.substr(slash + 1), 3);
      if (!number || *number > bits || (mapped && *number < 96)) {
        return invalid("\"" + entry + "\" has a prefix length outside 0-" + std::to_string(bits) +
                       (mapped ? " (at least 96 for an IPv4-mapped range)" : ""));
      }
      written = *number;
    }
    const unsigned prefix = mapped ? written - 96 : written;
    for (unsigned bit = prefix; bit < address->size() * 8; ++bit) {
      if (address->bytes()[bit / 8] & (0x80 >> (bit % 8))) {
        return invalid("\"" + entry + "\" has address bits set past its /" + std::to_string(written) + " prefix");
      }
    }
    set.ranges_.push_back({*address, prefix});
  }
  return set;
}

bool AddressSet::contains(const IpAddress& address) const {
  for (const Range& range : ranges_) {
    if (range.base.isV4() != address.isV4()) continue;
    const unsigned whole = range.prefix / 8;
    if (!std::equal(address.bytes(), address.bytes() + whole, range.base.bytes())) continue;
    const unsigned rest = range.prefix % 8;
    if (rest == 0) return true;
    const uint8_t mask = static_cast<uint8_t>(0xff << (8 - rest));
    if ((address.bytes()[whole] & mask) == (range.base.bytes()[whole] & mask)) return true;
  }
  return false;
}

}  // namespace platform::net
