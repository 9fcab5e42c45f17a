#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Result.h"

namespace platform::net {

// An IPv4 or IPv6 address, as a value. An IPv4-mapped IPv6 address (::ffff:a.b.c.d) is held
// as the IPv4 address it maps: the same client is the same address whichever way it came.
class IpAddress {
 public:
  static IpAddress v4(const std::array<uint8_t, 4>& bytes);
  // An IPv4-mapped address becomes IPv4.
  static IpAddress v6(const std::array<uint8_t, 16>& bytes);

  // "192.0.2.1" (exactly four decimal numbers 0-255, no leading zeros) or any IPv6 text form
  // ("2001:db8::1", "::ffff:192.0.2.1"), with nothing around it (no brackets, port or zone).
  static std::optional<IpAddress> parse(std::string_view text);
  // Each family's text alone: parseV4 takes only the IPv4 form; parseV6 only IPv6 forms
  // (a mapped one is still held as IPv4).
  static std::optional<IpAddress> parseV4(std::string_view text);
  static std::optional<IpAddress> parseV6(std::string_view text);

  bool isV4() const { return v4_; }
  // "192.0.2.1", "2001:db8::1" (RFC 5952's compressed lower-case form).
  std::string text() const;
  // Its bytes in network order: 4 of them for IPv4, 16 for IPv6.
  const uint8_t* bytes() const { return bytes_.data(); }
  size_t size() const { return v4_ ? 4 : 16; }

  friend bool operator==(const IpAddress& a, const IpAddress& b) { return a.v4_ == b.v4_ && a.bytes_ == b.bytes_; }

 private:
  IpAddress() = default;
  bool v4_ = true;
  std::array<uint8_t, 16> bytes_{};  // IPv4 in the first four
};

// A set of addresses given as single addresses and CIDR ranges ("203.0.113.7", "10.0.0.0/8",
// "2001:db8::/32"). A range holds addresses of its own family only; IPv4-mapped IPv6 ranges
// ("::ffff:10.0.0.0/104") are taken as the IPv4 range they map. Plain value; reads are
// thread-safe.
class AddressSet {
 public:
  AddressSet() = default;

  // Fails as Invalid, naming the entry, on a malformed address or prefix, or on a range with
  // bits set past its prefix ("10.1.0.0/8": 10.0.0.0/8 was likely meant).
  static Result<AddressSet> parse(const std::vector<std::string>& entries);

  bool contains(const IpAddress& address) const;
  bool empty() const { return ranges_.empty(); }

 private:
  struct Range {
    IpAddress base;
    unsigned prefix;
  };
  std::vector<Range> ranges_;
};

}  // namespace platform::net
