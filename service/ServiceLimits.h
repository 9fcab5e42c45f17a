#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Result.h"

namespace service {

// What one client may cost the service. Each bound is a setting of `wrenfold serve`
// (`--limit NAME=VALUE`, names below); a request past one is answered 429 with Retry-After.
//
// Where each is counted:
// - quantities an account keeps (its requests and orders, pending or of the last hour) are
//   counted in PostgreSQL, so that every process in front of one database sees the same count;
// - rates and connections (sign-ups per address, streams, connections) are counted by each
//   process on its own: behind a balancer of P processes an address may get up to P times as
//   many sign-ups per hour.
struct ServiceLimits {
  // Anonymous sign-ups from one client address per hour ("sign-ups-per-address-per-hour").
  size_t signUpsPerAddressPerHour = 30;
  // Channel requests one account may write per hour ("requests-per-account-per-hour") and may
  // have pending at once ("pending-requests-per-account").
  size_t requestsPerAccountPerHour = 10;
  size_t pendingRequestsPerAccount = 20;
  // Custom sticker orders, likewise ("orders-per-account-per-hour",
  // "pending-orders-per-account").
  size_t ordersPerAccountPerHour = 5;
  size_t pendingOrdersPerAccount = 10;
  // Push streams open at once per account ("streams-per-account"; a new one past it closes
  // that account's oldest) and per client address ("streams-per-address"; a new one past it
  // is refused).
  size_t streamsPerAccount = 2;
  size_t streamsPerAddress = 256;
  // Connections open at once from one client address ("connections-per-address"; one past it
  // is closed at once).
  size_t connectionsPerAddress = 512;
  // New connections one client address may open a second, after a burst of twice as many
  // ("new-connections-per-address-per-second"; one past it is closed at once). Room for many
  // devices behind one carrier-grade NAT, each opening a connection now and then.
  size_t newConnectionsPerAddressPerSecond = 200;
  // A request's whole body must arrive within this, however it trickles ("body-seconds").
  std::chrono::seconds bodyDeadline{30};
  // How long a request may take once its body is in ("answer-seconds"): then it is answered
  // 503, its database query cancelled and its worker freed.
  std::chrono::seconds answerDeadline{30};
  // How long a refresh token lives unused ("refresh-token-days").
  std::chrono::hours refreshTokenLifetime{24 * 30};
  // Pushes replayed to a stream that reconnects with Last-Event-ID: at most this many
  // ("replay-pushes"), none older than this ("replay-hours").
  size_t replayPushes = 100;
  std::chrono::hours replayAge{24};

  // Topics a push stream may name (`--push-topic NAME`, repeated; default "all").
  std::vector<std::string> pushTopics{"all"};
  // Peers whose X-Forwarded-For or PROXY protocol header names the client (`--trusted-proxy
  // ADDRESS`, repeated); from any other peer the peer itself is the client.
  std::vector<std::string> trustedProxies;
};

// Sets the bound `setting` ("NAME=VALUE", VALUE a whole number of the unit the name says).
// Fails as Invalid, naming the known names, when NAME is unknown or VALUE is not a whole
// number from 1 to 10^9.
platform::Result<void> applyLimitSetting(ServiceLimits& limits, std::string_view setting);

// Every NAME applyLimitSetting() takes, with its current value, one "NAME=VALUE" per line.
std::string describeLimits(const ServiceLimits& limits);

}  // namespace service
