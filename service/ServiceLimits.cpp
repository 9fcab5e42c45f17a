#include "service/ServiceLimits.h"

#include <charconv>

namespace service {

namespace {

struct Setting {
  const char* name;
  // Reads and writes the bound in its unit.
  size_t (*get)(const ServiceLimits&);
  void (*set)(ServiceLimits&, size_t);
};

template <typename Rep, typename Period>
size_t count(std::chrono::duration<Rep, Period> duration) {
  return static_cast<size_t>(duration.count());
}

const Setting kSettings[] = {
    {"sign-ups-per-address-per-hour", [](const ServiceLimits& l) { return l.signUpsPerAddressPerHour; },
     [](ServiceLimits& l, size_t v) { l.signUpsPerAddressPerHour = v; }},
    {"requests-per-account-per-hour", [](const ServiceLimits& l) { return l.requestsPerAccountPerHour; },
     [](ServiceLimits& l, size_t v) { l.requestsPerAccountPerHour = v; }},
    {"pending-requests-per-account", [](const ServiceLimits& l) { return l.pendingRequestsPerAccount; },
     [](ServiceLimits& l, size_t v) { l.pendingRequestsPerAccount = v; }},
    {"orders-per-account-per-hour", [](const ServiceLimits& l) { return l.ordersPerAccountPerHour; },
     [](ServiceLimits& l, size_t v) { l.ordersPerAccountPerHour = v; }},
    {"pending-orders-per-account", [](const ServiceLimits& l) { return l.pendingOrdersPerAccount; },
     [](ServiceLimits& l, size_t v) { l.pendingOrdersPerAccount = v; }},
    {"streams-per-account", [](const ServiceLimits& l) { return l.streamsPerAccount; },
     [](ServiceLimits& l, size_t v) { l.streamsPerAccount = v; }},
    {"streams-per-address", [](const ServiceLimits& l) { return l.streamsPerAddress; },
     [](ServiceLimits& l, size_t v) { l.streamsPerAddress = v; }},
    {"connections-per-address", [](const ServiceLimits& l) { return l.connectionsPerAddress; },
     [](ServiceLimits& l, size_t v) { l.connectionsPerAddress = v; }},
    {"new-connections-per-address-per-second", [](const ServiceLimits& l) { return l.newConnectionsPerAddressPerSecond; },
     [](ServiceLimits& l, size_t v) { l.newConnectionsPerAddressPerSecond = v; }},
    {"body-seconds", [](const ServiceLimits& l) { return count(l.bodyDeadline); },
     [](ServiceLimits& l, size_t v) { l.bodyDeadline = std::chrono::seconds(v); }},
    {"answer-seconds", [](const ServiceLimits& l) { return count(l.answerDeadline); },
     [](ServiceLimits& l, size_t v) { l.answerDeadline = std::chrono::seconds(v); }},
    {"refresh-token-days", [](const ServiceLimits& l) { return count(l.refreshTokenLifetime) / 24; },
     [](ServiceLimits& l, size_t v) { l.refreshTokenLifetime = std::chrono::hours(24 * v); }},
    {"replay-pushes", [](const ServiceLimits& l) { return l.replayPushes; },
     [](ServiceLimits& l, size_t v) { l.replayPushes = v; }},
    {"replay-hours", [](const ServiceLimits& l) { return count(l.replayAge); },
     [](ServiceLimits& l, size_t v) { l.replayAge = std::chrono::hours(v); }},
};

constexpr size_t kLargestSetting = 1000000000;

}  // namespace

platform::Result<void> applyLimitSetting(ServiceLimits& limits, std::string_view setting) {
  const size_t equals = setting.find('=');
  const std::string_view name = setting.substr(0, equals);
  for (const Setting& known : kSettings) {
    if (name != known.name) continue;
    if (equals == std::string_view::npos) return platform::invalid("--limit " + std::string(name) + " needs =VALUE");
    const std::string_view digits = setting.substr(equals + 1);
    size_t value = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size() || value == 0 ||
        value > kLargestSetting) {
      return platform::invalid("--limit " + std::string(name) + " takes a whole number from 1 to 1000000000");
    }
    known.set(limits, value);
    return {};
  }
  std::string names;
  for (const Setting& known : kSettings) names += std::string(names.empty() ? "" : ", ") + known.name;
  return platform::invalid("unknown limit \"" + std::string(name) + "\"; the limits are " + names);
}

std::string describeLimits(const ServiceLimits& limits) {
  std::string out;
  for (const Setting& known : kSettings) out += std::string(known.name) + "=" + std::to_string(known.get(limits)) + "\n";
  return out;
}

}  // namespace service
