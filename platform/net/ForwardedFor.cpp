#include "platform/net/ForwardedFor.h"

#include <string_view>
#include <vector>

namespace platform::net {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool isPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

}  // namespace

std::optional<IpAddress> forwardedAddress(std::string_view entry) {
  entry = trimmed(entry);
  if (!entry.empty() && entry.front() == '[') {
    const size_t close = entry.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view after = entry.substr(close + 1);
    if (!after.empty() && (after.front() != ':' || !isPort(after.substr(1)))) return std::nullopt;
    return IpAddress::parseV6(entry.substr(1, close - 1));
  }
  const size_t colon = entry.find(':');
  // One colon is an IPv4 address and its port; more are an IPv6 address.
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
    if (!isPort(entry.substr(colon + 1))) return std::nullopt;
    return IpAddress::parseV4(entry.substr(0, colon));
  }
  return IpAddress::parse(entry);
}

IpAddress forwardedClient(const HttpFields& fields, const IpAddress& nearest, const AddressSet& trusted) {
  if (!trusted.contains(nearest)) return nearest;
  std::vector<std::string_view> entries;
  for (const auto& [name, value] : fields.all()) {
    if (!equalsIgnoringCase(name, "X-Forwarded-For")) continue;
    std::string_view rest(value);
    for (;;) {
      const size_t comma = rest.find(',');
      entries.push_back(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  IpAddress client = nearest;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (trimmed(*entry).empty()) continue;
    const auto address = forwardedAddress(*entry);
    if (!address) break;
    client = *address;
    if (!trusted.contains(client)) break;
  }
  return client;
}

}  // namespace platform::net
