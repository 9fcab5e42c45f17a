#pragma once

#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/services/database/TreeStore.h"

namespace wrenfold {

// The operator's import of a whole directory (`wrenfold import FILE`): the nodes `categories`,
// `channels` and `stickers` of an import file replace the stored ones; requests and orders are
// never touched.

// The directory nodes an import replaces.
extern const char* const kImportedNodes[3];

// What keeps `file` (a parsed import file) from being imported: each line names a bad entry
// or node. Empty when it may be imported. Checks each entry as it would read back from the
// store, with the rules the application reads it by, so that nothing imported is skipped.
std::vector<std::string> directoryImportProblems(const platform::json::Value& file);

// Replaces the three nodes with those of `file` in one transaction. The caller has checked the
// file with directoryImportProblems.
bool importDirectory(platform::services::TreeStore& store, const platform::json::Value& file,
                     platform::services::StoreError* error);

}  // namespace wrenfold
