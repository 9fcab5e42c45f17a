#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/Network/DirectoryVersion.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/Result.h"
#include "platform/services/database/TreeStore.h"

namespace wrenfold {

// The operator's export and import of a whole directory (`wrenfold export`, `wrenfold import
// FILE`): the nodes `categories`, `channels` and `stickers` of an import file replace the
// stored ones; requests and orders are never touched.

// The directory nodes an import replaces.
extern const char* const kImportedNodes[3];
// The same as texts, for the stores' versions of nodes.
std::span<const std::string> importedNodeNames();

// The largest import file taken, and the largest body the service's import route takes.
inline constexpr uint64_t kMostImportBytes = uint64_t{256} << 20;

// What keeps `file` (a parsed import file) from being imported: each line names a bad entry
// or node. Empty when it may be imported. Each of the three nodes must be an object ({} when
// empty); each entry is checked as it would read back from the store, with the rules the
// application reads it by, so that nothing imported is skipped; each channel must name a
// category of the file; a version member must be one an export writes. Linear in the file.
std::vector<std::string> directoryImportProblems(const platform::json::Value& file);

// The whole tree of `store` with the directory's version (the writes to the three nodes) in
// the version member, read as of one moment: what `wrenfold export` writes.
std::optional<platform::json::Value> exportDirectory(platform::services::TreeStore& store,
                                                     platform::services::StoreError* error);

struct ImportOptions {
  // Import over a directory that changed since the file's export.
  bool force = false;
  // Replace nodes that hold damaged entries, discarding those entries.
  bool discardDamaged = false;
};

// Why an import was not made; nothing was changed.
struct ImportRefusal {
  enum class Kind {
    changedSince,  // the file carries a version of this store that is not the current one
    damaged,       // the nodes to replace hold damaged entries
    store,         // the store failed (storeError)
  };
  Kind kind = Kind::store;
  DirectoryDrift drift;                                   // changedSince
  std::vector<platform::services::DamagedEntry> damaged;  // damaged: in path order
  platform::services::StoreError storeError;              // store
  std::string message;                                    // words for the operator; texts from the store quoted
};

struct ImportDone {
  std::vector<platform::services::DamagedEntry> discarded;  // with ImportOptions::discardDamaged
};

// Replaces the three nodes with those of `file` in one transaction, after checking there that
// the nodes hold no damaged entries (unless discardDamaged) and, when the file carries a
// version of the embedded store, that the directory is still at that version (unless force).
// A file without a version, or with a directory service's, is imported without that check.
// The caller has checked the file with directoryImportProblems. Work linear in the three nodes.
platform::Result<ImportDone, ImportRefusal> importDirectory(platform::services::TreeStore& store,
                                                            const platform::json::Value& file,
                                                            const ImportOptions& options);

}  // namespace wrenfold
