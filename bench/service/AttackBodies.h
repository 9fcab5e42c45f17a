#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The bodies the attacks send. Each is JSON the service parses.

// Hostile sizes: far past any honest write, within the 256 KiB that the service took of any
// write before it bounded a device's writes.
inline constexpr size_t kWideChildren = 16000;
inline constexpr size_t kRootPaths = 20000;

// A PATCH body naming `children` children of one new channel request (with the status that
// its write rule asks for): {"status": "pending", "c0": 0, "c1": 0, …}.
std::string wideRequestBody(size_t children);

// A PATCH body for the root naming `paths` nodes below it, each written whole, their keys
// beginning with `prefix`: {"Pk0": 0, "Pk1": 0, …}.
std::string manyPathsBody(size_t paths, const std::string& prefix = {});

// A channel request as the application sends it, made now, keyed `key` (its username the key
// with every other character than letters and digits as "_", cut at 32), with `terms` search
// terms of `termLength` characters each (the application sends a few short ones).
std::string channelRequestBody(const std::string& key, const std::string& device, size_t terms = 2, size_t termLength = 8);

// The largest channel request that the rules and a device's write bounds take
// (resources/database.rules.json, service/api/WriteBounds.h): 200 terms, each as long as the
// rules allow and the body stays within the bytes a device may send.
std::string largestChannelRequestBody(const std::string& key, const std::string& device);

// A PATCH body for the root writing as many channel requests as a device's write may name
// paths, each keyed `prefix` and its position.
std::string manyRequestsBody(const std::string& prefix, const std::string& device);

// How much a PATCH body asks of the service, in the measures of a device's write bounds:
// its bytes, its paths (its keys), the nodes of the values it writes and the most children
// of any one of them. All zero for a body that is not a JSON object.
struct WriteMeasure {
  size_t bytes = 0;
  size_t paths = 0;
  size_t nodes = 0;
  size_t widest = 0;
  // Whether a device's write this large is allowed (service/api/WriteBounds.h).
  bool withinBounds() const;
};
WriteMeasure measurePatch(const std::string& body);

}  // namespace bench
