#pragma once

#include <chrono>
#include <filesystem>

#include "platform/services/database/StoreError.h"

// What a store does with the rollback journal at its name. SQLite rolls a hot journal (one
// left by a writer that did not finish) back into whatever file has the store's name, and a
// journal's header does not name its database: a journal copied from another store, or left
// beside a file that was since replaced, would be played into the wrong file. These steps keep
// a copy of what a rollback overwrites, and never put a new file beside a waiting journal.
//
// Each holds the store folder's lock (storefiles::FolderLock) while it works, so that two
// processes never copy, roll back or set aside at once. Blocking disk work, any thread.
namespace platform::services::storejournal {

// How long a step waits for another process's lock on the store (SQLite's or the folder's).
constexpr std::chrono::milliseconds kPatience{15000};

// When a journal left by a writer that did not finish waits beside `file`: copies `file` and
// the journal to "<file>.before-rollback-<time>" and its "-journal" (on disk before anything
// changes), removes the older such pairs but the two newest, writes one debug log line naming
// the copies, and lets SQLite roll the journal back. Does nothing when there is no journal, or
// the journal belongs to a write in progress. False with `error` set when the copies cannot be
// made (nothing was rolled back then) or the rollback failed. The caller's connections to
// `file`, if any, must be outside transactions.
bool rollBackUnfinishedWrite(const std::filesystem::path& file, StoreError* error);

// Sets aside a journal at the name `file` whose file is missing, before a new file is put
// there: renamed to "<file>-journal.set-aside-<time>", with one debug log line. The caller holds
// the folder's lock. False with `error` set when it cannot be renamed.
bool setAsideOrphanedJournal(const std::filesystem::path& file, StoreError* error);

}  // namespace platform::services::storejournal
