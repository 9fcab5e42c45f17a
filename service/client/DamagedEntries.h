#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "service/client/OperatorClient.h"

namespace service::client {

// The stored entries the service left out of an operator's read because it could not read them,
// as its answer names them: `Wrenfold-Damaged-Entries: PATH, PATH, …` (each path like
// `channelRequest/KEY`, percent-encoded) and `Wrenfold-Damaged-Count: N`.
struct DamagedEntries {
  std::vector<std::string> paths;  // decoded; raw text from the service, to be quoted when shown
  size_t count = 0;                // all the left-out entries, named or not; at least paths.size()

  bool empty() const { return count == 0; }
};

// The most paths taken from one answer (the service names at most a hundred).
inline constexpr size_t kMostDamagedPaths = 1000;

// The damaged entries `reply` names; none when it names none. A path that is not well
// percent-encoded is kept as sent; a count that is missing, not a number or smaller than the
// paths listed counts the paths.
DamagedEntries damagedEntriesOf(const Reply& reply);

}  // namespace service::client
