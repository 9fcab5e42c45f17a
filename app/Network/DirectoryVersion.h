#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"

namespace wrenfold {

// The directory's version as an export file records it, so that importing the file back can
// tell whether the directory changed in between (approvals made since would be lost).
//
// The member "$version" of an export: {"store": N} from the embedded store, {"service": N}
// from a directory service, N counting the writes to categories, channels and stickers. A key
// of the tree never begins with "$", so the member is never a node; an import that does not
// know it ignores it as it ignores every other node but the three it replaces.
inline constexpr const char* kVersionMember = "$version";

struct DirectoryVersion {
  enum class Source { store, service };
  Source source = Source::store;
  int64_t writes = 0;
};

// `tree` (the whole tree, an object) as an export writes it: with the version member set to
// `version`, and each of the directory's nodes that the tree lacks (being empty) as {}, so
// that the export imports as it is.
platform::json::Value withVersion(platform::json::Value tree, DirectoryVersion version);

// The version an import file carries: none when it has no version member. Fails as Invalid,
// saying why, when the member is there but is not a version an export writes.
std::optional<DirectoryVersion> versionOf(const platform::json::Value& file, std::string* problem);

// How the directory differs from an import file exported at another version.
struct DirectoryDrift {
  // Requests approved in the directory but not in the file: approved since the export. Keys in
  // order.
  std::vector<std::string> approvedSince;
  // The other channels that differ between the directory and the file (that the import would
  // add, change or remove).
  size_t otherChangedChannels = 0;
};

// Compares the file with the directory: `storedChannels` its channels node and
// `approvedRequests` its approved requests (each keyed by key; null when none). A request is
// approved since the export when the file's requests (an export holds them) do not have it
// approved; for a file without requests, when its channel is in the directory but not in the
// file. Linear in the sizes of both.
DirectoryDrift driftSince(const platform::json::Value& file, const platform::json::Value& storedChannels,
                          const platform::json::Value& approvedRequests);

// "requests approved since the export: "R1", "R2"; 3 other channels differ from the file's", with
// the keys quoted (platform::quoted), at most 20 of them named.
std::string describeDrift(const DirectoryDrift& drift);

}  // namespace wrenfold
