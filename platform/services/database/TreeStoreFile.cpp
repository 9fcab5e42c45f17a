// Opening a TreeStore file (and opening it anew when another file took its name), and building
// a new one in place without ever replacing another.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include <xxhash.h>

#include "platform/runtime/DebugLog.h"
#include "platform/runtime/QuotedText.h"
#include "platform/runtime/ReadFile.h"
#include "platform/services/database/StoreJournal.h"
#include "platform/services/database/TreeLogReader.h"
#include "platform/services/database/TreeRows.h"
#include "platform/services/database/TreeStore.h"
#include "platform/services/database/TreeUpdate.h"
#include "platform/services/database/TreeValues.h"

namespace platform::services {

using json::Value;

namespace {

// Appended to the legacy log's name once its tree is in the store; the log is renamed, never
// deleted.
constexpr const char* kImportedSuffix = ".imported";
// How many times beginWrite reopens and retries when the file at the name changed while it waited
// for the write lock, before failing with Kind::busy.
constexpr int kMostReplacedWhileWaiting = 3;

using storefiles::anythingAt;
using storefiles::identityOf;
using storefiles::syncFolder;
using storefiles::temporaryBeside;

// Identifies a log's exact content as "<hash>:<size>" (XXH3 of its bytes and its byte count), with
// an unreadable file read as empty text; recorded in meta when the store is built and compared
// again before the rename, so a log changed in between stays where it is.
std::string fileDigest(const std::filesystem::path& file) {
  const std::string text = readFile(file).valueOr("");
  return std::to_string(XXH3_64bits(text.data(), text.size())) + ":" + std::to_string(text.size());
}

// Puts `temporary` in place at `file` unless something is there already. True when this call
// put it there; false with errno EEXIST when another was first.
bool placeWithoutReplacing(const std::filesystem::path& temporary, const std::filesystem::path& file) {
  // A hard link fails with EEXIST rather than replacing, so a store another process put there
  // first is kept.
  if (::link(temporary.c_str(), file.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  // File systems without hard links still rename without replacing.
  return ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0;
}

// Also removes the journal SQLite may have left beside the temporary; after a successful link only
// the extra name goes, and the store stays at its real name.
void removeTemporary(const std::filesystem::path& temporary) {
  ::unlink(temporary.c_str());
  ::unlink((temporary.string() + "-journal").c_str());
}

// Empty when each named node is absent, not an object, empty, or has some key that integerKey
// rejects; only a non-empty node whose every key passes integerKey is refused.
std::string namedCollectionProblem(const Value& tree, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const Value* node = tree.find(name);
    const json::Object* children = node ? node->asObject() : nullptr;
    if (!children || children->empty()) continue;
    bool allIntegers = true;
    for (const auto& member : *children) allIntegers = allIntegers && integerKey(member.first).has_value();
    if (allIntegers) {
      return "the node " + name + " is keyed only by integers, so it would read back as a list; key its entries by name";
    }
  }
  return {};
}

}  // namespace

std::unique_ptr<TreeStore> TreeStore::openExisting(const std::filesystem::path& file, StoreError* error) {
  std::unique_ptr<TreeStore> store(new TreeStore(file, Access::write));
  if (!store->connect(error)) return nullptr;
  return store;
}

std::unique_ptr<TreeStore> TreeStore::openForReading(const std::filesystem::path& file, StoreError* error) {
  std::unique_ptr<TreeStore> store(new TreeStore(file, Access::read));
  if (!store->connect(error)) return nullptr;
  return store;
}

// The old connection is dropped first, so a failed reopen leaves connected_ false and the next
// call tries again through ready().
bool TreeStore::connect(StoreError* error) {
  rows_.reset();  // statements before their connection
  connection_ = SqliteConnection();
  connected_ = false;
  // The identity is taken before the open: a file renamed in between is then opened anew at
  // the next call.
  identity_ = identityOf(file_);
  if (!identity_) {
    if (error) *error = {StoreError::Kind::cannotOpen, "there is no store at " + platform::quoted(file_.string())};
    return false;
  }
  if (access_ == Access::write && !storejournal::rollBackUnfinishedWrite(file_, error)) return false;
  const int flags = access_ == Access::write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  // The identity check runs last, so a SQLite file of another program is opened and configured,
  // then refused with connected_ left false.
  connected_ = connection_.open(file_, flags, error) && configure(error) && verifyIdentity(error);
  return connected_;
}

bool TreeStore::ready(StoreError* error) {
  // A store in memory has no name to follow and is never reopened.
  if (file_ == ":memory:") return true;
  const auto now = identityOf(file_);
  if (!now) {
    if (error) {
      *error = {StoreError::Kind::cannotOpen,
                platform::quoted(file_.string()) + " is gone: it was removed or renamed while it was open"};
    }
    return false;
  }
  // Same file as was opened: only a journal that appeared since then needs handling, and only for
  // writing.
  if (connected_ && *now == *identity_) {
    if (access_ == Access::write && anythingAt(storefiles::journalOf(file_))) {
      return storejournal::rollBackUnfinishedWrite(file_, error);
    }
    return true;
  }
  if (connected_) {
    DebugLog::writeLine("Store " + platform::quoted(file_.string()) +
                        ": another file took its name (a restore, or a rename over it); opening that one");
  }
  return connect(error);
}

bool TreeStore::beginWrite(StoreError* error) {
  // Each attempt reopens if needed and then waits for the write lock; if the name leads to another
  // file once the lock is held, the lock is released and the loop reopens, so three replacements
  // in a row end in busy.
  for (int attempt = 0; attempt < kMostReplacedWhileWaiting; ++attempt) {
    if (!ready(error)) return false;
    const int begun = sqlite3_exec(connection_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (begun != SQLITE_OK) {
      if (error) *error = connection_.errorFrom(begun, "write");
      return false;
    }
    // The lock may have been waited for while a restore put another file at the name: the
    // write then goes to that file.
    if (file_ == ":memory:" || identityOf(file_) == identity_) return true;
    connection_.exec("ROLLBACK", nullptr);
  }
  if (error) {
    *error = {StoreError::Kind::busy, "cannot write " + platform::quoted(file_.string()) +
                                          ": other files kept taking its name while the write waited"};
  }
  return false;
}

std::unique_ptr<TreeStore> TreeStore::open(const std::filesystem::path& file, const TreeStoreSeed& seed, StoreError* error) {
  std::error_code ec;
  // A bare file name gives the current folder, which the folder lock and the folder sync below
  // then use.
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  if (!std::filesystem::exists(file, ec)) {
    if (!std::filesystem::is_directory(folder, ec)) {
      std::filesystem::create_directories(folder, ec);
      if (ec) {
        if (error)
          *error = {StoreError::Kind::cannotOpen, "cannot create the folder " + folder.string() + ": " + ec.message()};
        return nullptr;
      }
    }
    std::optional<Value> tree;
    std::string takenOverDigest;
    // A legacy log wins over initialTree, which is consulted only when there is no log.
    if (!seed.legacyLog.empty() && std::filesystem::exists(seed.legacyLog, ec)) {
      auto logged = readTreeLog(seed.legacyLog);
      const std::string problem =
          logged.ok() ? namedCollectionProblem(logged.value(), seed.namedCollections) : logged.error();
      // A log that cannot be read and one with an integer-keyed named collection are both refused
      // as damaged before any file is made.
      if (!logged.ok() || !problem.empty()) {
        if (error)
          *error = {StoreError::Kind::damaged,
                    problem.empty() ? "the store log " + seed.legacyLog.string() + " cannot be taken over" : problem};
        return nullptr;
      }
      tree = std::move(logged).value();
      takenOverDigest = fileDigest(seed.legacyLog);
    } else if (seed.initialTree) {
      StoreError failure;
      tree = seed.initialTree(&failure);
      // initialTree reports failure through its StoreError: none with no error means an empty
      // store.
      if (failure) {
        if (error) *error = failure;
        return nullptr;
      }
    }
    // With no log and no initialTree, tree stays none and the store starts from a null root.
    const Value initial = tree ? storedForm(*tree) : Value();
    if (auto problem = valueProblem(initial, 0)) {
      if (error) *error = {StoreError::Kind::badInput, "the first content of " + file.string() + " is refused: " + *problem};
      return nullptr;
    }

    const std::filesystem::path temporary = temporaryBeside(file);
    {
      std::unique_ptr<TreeStore> fresh(new TreeStore(temporary, Access::write));
      StoreError failure;
      // Schema, first content and the taken-over mark share one transaction, so the temporary
      // either holds all of them or is removed.
      bool built = fresh->connection_.open(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &failure) &&
                   fresh->configure(&failure) && fresh->connection_.exec("BEGIN IMMEDIATE", &failure) &&
                   fresh->initialiseSchema(&failure) && fresh->rows_->write(NodeWrite{{}, initial}, &failure);
      if (built && !takenOverDigest.empty()) {
        SqliteStatement mark;
        built = mark.prepare(fresh->connection_, "INSERT INTO meta(name, value) VALUES('takenOverLog', ?1)", &failure);
        if (built) {
          const int rc = mark.reset().bind(1, takenOverDigest).step();
          if (rc != SQLITE_DONE) {
            failure = fresh->connection_.errorFrom(rc, "write");
            built = false;
          }
        }
      }
      built = built && fresh->connection_.exec("COMMIT", &failure);
      fresh.reset();
      if (!built) {
        removeTemporary(temporary);
        if (error) *error = failure;
        return nullptr;
      }
      // Under the folder's lock, so that no other process puts a file at the name between the
      // look for a journal and the placing.
      const storefiles::FolderLock lock(folder, storejournal::kPatience);
      bool placed = false;
      // Starts as EEXIST so that a name already taken counts as losing the race even when placing
      // was never tried.
      int placeErrno = EEXIST;
      if (!anythingAt(file)) {
        // A journal left at the name would be rolled back into the new file, so it is moved aside
        // before the file is placed.
        if (!storejournal::setAsideOrphanedJournal(file, &failure)) {
          removeTemporary(temporary);
          if (error) *error = failure;
          return nullptr;
        }
        placed = placeWithoutReplacing(temporary, file);
        placeErrno = errno;
      }
      // After a link the temporary is a second name of the placed file, and after a rename it is
      // already gone; either way only that name is removed.
      removeTemporary(temporary);
      syncFolder(folder);
      // Losing the race is not an error: the store that won is opened below.
      if (!placed && placeErrno != EEXIST) {
        if (error)
          *error = {StoreError::Kind::cannotOpen, "cannot create " + file.string() + ": " + std::strerror(placeErrno)};
        return nullptr;
      }
    }
    storefiles::removeLeftoverTemporaries(file);
  }
  // The store is opened the same way whether this call built it, another process did, or it
  // already existed.
  auto store = openExisting(file, error);
  if (!store) return nullptr;
  // A log taken over is renamed once its store is in place, also when an earlier run stopped
  // between the two.
  if (!seed.legacyLog.empty() && std::filesystem::exists(seed.legacyLog, ec)) {
    SqliteStatement marked;
    StoreError ignored;
    // The log is renamed only when the store records this exact content as taken over, so a store
    // seeded another way never renames it; this repeats at every open while the log keeps its
    // name.
    if (marked.prepare(store->connection_, "SELECT value FROM meta WHERE name = 'takenOverLog'", &ignored) &&
        marked.step() == SQLITE_ROW && marked.text(0) == fileDigest(seed.legacyLog)) {
      const std::string imported = seed.legacyLog.string() + kImportedSuffix;
      // A failed rename is left for the next open to retry.
      if (::rename(seed.legacyLog.c_str(), imported.c_str()) == 0) syncFolder(seed.legacyLog.parent_path());
    }
  }
  return store;
}

}  // namespace platform::services
