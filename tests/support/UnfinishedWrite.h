#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "platform/runtime/ReadFile.h"

namespace testsupport {

// The bytes of the journal a writer of the SQLite file `file` leaves when it is killed in the
// middle of a large write: its header synced and the original pages of every page the write
// touched, so that SQLite rolls it back into whatever file has the name beside it. Made by a
// write that overflows a tiny page cache (which syncs the journal and writes pages to the
// file), read while that write is open, then rolled back: `file` is left as it was. Empty when
// `file` is too small for the write to overflow the cache.
inline std::string unfinishedWriteJournal(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string journal;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; DELETE FROM nodes; DELETE FROM fields;", nullptr, nullptr, nullptr) ==
          SQLITE_OK) {
    journal = platform::readFile(file.string() + "-journal").valueOr("");
    // Bytes 8 to 11 count the pages of the synced journal; none means no page was written yet.
    if (journal.size() < 12 || journal.substr(8, 4) == std::string(4, '\0')) journal.clear();
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  return journal;
}

}  // namespace testsupport
