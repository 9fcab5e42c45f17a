#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/JsonValue.h"
#include "service/client/DamagedEntries.h"

namespace shell {

// A stored entry that a listing cannot show as the record its node holds.
struct DamagedEntry {
  std::string path;  // "channelRequest/KEY", raw (quoted when printed)
  std::string why;   // in the program's words
};

// What a listing of one node found beside its records.
struct DamagedFindings {
  std::vector<DamagedEntry> entries;
  size_t unnamed = 0;  // entries a service left out without naming them

  bool empty() const { return entries.empty() && unnamed == 0; }
};

// Calls `visit` with each entry of `node` as a service answers a node: an object's members, or
// a list's elements keyed by position (a node whose keys are all positions reads as a list),
// nulls skipped. False, visiting nothing, when `node` is neither an object, a list nor null.
bool forEachEntry(const platform::json::Value& node,
                  const std::function<void(const std::string& key, const platform::json::Value& entry)>& visit);

// Adds the entries a service's answer says it left out of a read because it could not read them.
void addLeftOutByService(DamagedFindings& findings, const service::client::DamagedEntries& leftOut);

// Prints `findings` after the listing of `what` ("channel requests") on standard output, each
// path quoted, with how to remove one; nothing when there are none.
void printDamaged(const DamagedFindings& findings, std::string_view what);

}  // namespace shell
