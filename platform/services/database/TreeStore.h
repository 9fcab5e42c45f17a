#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/services/database/SqliteHandle.h"
#include "platform/services/database/StoreError.h"
#include "platform/services/database/StoreFiles.h"
#include "platform/services/database/TreeRows.h"

namespace platform::services {

class TreeRows;
class TreeTransaction;

// Where a new store's first content comes from, consulted only when the store file does not
// exist yet.
struct TreeStoreSeed {
  // A store log of the earlier format, taken over once: imported into the new file and
  // renamed to "<name>.imported", never deleted. Ignored when absent.
  std::filesystem::path legacyLog;
  // The tree a store starts with when there is no log to take over; none for an empty store.
  std::function<std::optional<json::Value>(StoreError* error)> initialTree;
  // Nodes directly below the root whose children are keyed by names, never by positions: a
  // log whose such node has only integer keys is refused (it would read back as a list).
  std::vector<std::string> namedCollections;
};

// A JSON tree kept in one SQLite file that several processes may share (the application,
// operator commands, tests), with the value rules of the hosted tree database (TreeValues.h).
//
// Every write is one transaction, acknowledged only once it is on disk (rollback journal,
// synchronous=FULL): a write that returned true survives the process being killed at any
// later moment; one that returned false changed nothing. A process waits up to the busy
// timeout for another's write. Every stored value carries a checksum checked when it is read:
// a damaged value, a file SQLite finds corrupt, or a file that is not a tree store is refused
// with StoreError::Kind::damaged or notAStore and never written to; so is a write that would
// replace or remove an entry whose value or whose entries in the query index fail their check
// (the write checks the rows it touches, never the whole store).
//
// The journal a killed writer leaves beside the file ("<file>-journal") names no database, so
// it is rolled back into whatever file has that name. A store opened for reading never rolls it
// back: it refuses to read (StoreError::Kind::unfinishedWrite) and changes nothing in either
// file. A store opened for writing rolls it back only after copying the file and the journal to
// "<file>.before-rollback-<time>" and its "-journal" (the two newest such pairs are kept), with
// one debug log line. No new file is ever put at the store's name while a journal waits there:
// it is set aside first ("<file>-journal.set-aside-<time>", with a log line).
//
// Every call first looks whether the name still leads to the file it opened: a store restored
// or renamed over it is opened anew at that call, so a long-lived handle goes on with the new
// file. A write that waited for the lock while the file was replaced goes to the new file.
//
// Layout: each child of a node directly below the root is one row holding that child's
// subtree (a channel, a request); a value directly below the root that is not an object is a
// row of its own. Reading a node reads only its rows; an equal-to query on a child's string
// member of such a node goes through an index of those members.
//
// Thread-safe: calls are serialised inside.
class TreeStore {
 public:
  // Opens the store at `file` for reading and writing. When the file does not exist, a new
  // store is built complete under a temporary name from `seed` and put in place without
  // replacing anything: when another process put a store there first, that store is opened and
  // this one dropped. A store file that exists is never replaced or reseeded. None with `error`
  // set on failure.
  static std::unique_ptr<TreeStore> open(const std::filesystem::path& file, const TreeStoreSeed& seed, StoreError* error);
  // Opens an existing store for reading and writing (rolling back a killed writer's journal as
  // described above).
  static std::unique_ptr<TreeStore> openExisting(const std::filesystem::path& file, StoreError* error);
  // Opens an existing store so that nothing can change it (SQLite's read-only open): writes are
  // refused, and a journal waiting beside it is refused with Kind::unfinishedWrite. For the
  // commands that only read, a backup being checked, a restore's source.
  static std::unique_ptr<TreeStore> openForReading(const std::filesystem::path& file, StoreError* error);
  // A private store in memory holding `initial` (fakes and tests).
  static std::unique_ptr<TreeStore> inMemory(const json::Value& initial = {});
  ~TreeStore();

  // The node at `path` (the whole tree for an empty path) in read form; none when absent or on
  // failure (then `error` is set).
  std::optional<json::Value> read(std::span<const std::string> path, StoreError* error);
  // The node at `path` as read() gives it, and the version of the nodes `tops` (see
  // TreeTransaction::version) in `version` (none read when it is null), both as of one moment.
  std::optional<json::Value> readWithVersion(std::span<const std::string> path, std::span<const std::string> tops,
                                             int64_t* version, StoreError* error);
  // The children of the node at `path` whose member `field` is a string equal to `text`, as an
  // object keyed by their keys (never a list); none when none match or on failure.
  std::optional<json::Value> query(std::span<const std::string> path, const std::string& field, std::string_view text,
                                   StoreError* error);
  // Calls `visit` with each child of the node at `path`, one at a time in key order, without
  // holding the whole node in memory; `visit` must not call the store. False with `error` set
  // on failure (children may have been visited before it).
  bool forEachChild(std::span<const std::string> path,
                    const std::function<void(const std::string& key, const json::Value& child)>& visit, StoreError* error);

  // Updates the children of the node at `path` with `values`, as the hosted database's PATCH
  // does (TreeUpdate.h: multi-level keys, a null value removes a node), all or nothing.
  bool update(std::span<const std::string> path, const json::Object& values, StoreError* error);
  // Replaces the node at `path` (the whole tree for an empty path) with `value`, in one
  // transaction; null removes it.
  bool set(std::span<const std::string> path, const json::Value& value, StoreError* error);
  // Runs `body` inside one write transaction holding the store against every other writer:
  // what it reads is current, and what it writes is committed together when it returns true,
  // or not at all when it returns false or any step failed.
  bool transaction(const std::function<bool(TreeTransaction& tx)>& body, StoreError* error);

  // The full check: SQLite's integrity check, every value's checksum and the query index.
  // Problems found are appended to `problems`; false with `error` set when the check itself
  // could not run.
  bool check(std::vector<std::string>* problems, StoreError* error);
  // Writes a consistent copy of the store to `target`, replacing it atomically, once the copy
  // passed the full check: a store that fails it is refused (Kind::damaged) and `target` is left
  // as it was. The store's own file (by identity, under any name) and its journal are refused as
  // targets at once (Kind::badInput). A journal waiting beside `target` is set aside first. The
  // temporary copy is removed on failure, and those of killed runs beside `target` before.
  bool backupTo(const std::filesystem::path& target, StoreError* error);
  // Makes the store file `backup` (opened for reading and checked first; a backup that fails is
  // refused) the store at `live`: a checked copy is put in place with one rename, and the store
  // it replaces, damaged or not, is kept beside it as "<live>.before-restore-<time>" (with its
  // journal, when it has one), named in `keptAs` (left empty when there was no store). Writers
  // are held off while the file is replaced, and every handle of the store, in this process or
  // another, opens the restored file at its next call. `backup` naming the live store itself is
  // refused at once (Kind::badInput). Nothing changes on failure; the temporary files of this run
  // are removed, and those of killed runs beside `live`.
  static bool restoreFile(const std::filesystem::path& live, const std::filesystem::path& backup,
                          std::filesystem::path* keptAs, StoreError* error);

  const std::filesystem::path& file() const { return file_; }

 private:
  friend class TreeTransaction;
  enum class Access { read, write };

  TreeStore(std::filesystem::path file, Access access);
  bool configure(StoreError* error);
  bool verifyIdentity(StoreError* error);
  bool initialiseSchema(StoreError* error);
  // Opens the connection to file_ (after rolling back a waiting journal, for writing) and
  // notes the identity of the file opened.
  bool connect(StoreError* error);
  // Called first by every call, with mutex_ held and no transaction open: opens the file anew
  // when its name leads to another file than the one opened (or the last open failed), and for
  // writing rolls back a journal a killed writer left meanwhile. False with `error` set when
  // the store cannot be used now.
  bool ready(StoreError* error);
  // ready(), then BEGIN IMMEDIATE on the file the name leads to once the write lock is held.
  bool beginWrite(StoreError* error);

  const std::filesystem::path file_;
  const Access access_;
  std::mutex mutex_;
  SqliteConnection connection_;
  std::unique_ptr<TreeRows> rows_;
  // The file opened, by identity; none for a store in memory.
  std::optional<storefiles::FileIdentity> identity_;
  bool connected_ = false;
};

// The reads and writes of one TreeStore::transaction. Valid only inside its body.
class TreeTransaction {
 public:
  std::optional<json::Value> read(std::span<const std::string> path);
  std::optional<json::Value> query(std::span<const std::string> path, const std::string& field, std::string_view text);
  void update(std::span<const std::string> path, const json::Object& values);
  // Replaces the node at `path` with `value` (null removes it).
  void set(std::span<const std::string> path, const json::Value& value);
  // The number of writes made so far to the nodes `tops` (directly below the root) and to the
  // whole tree, this transaction's included: it grows with every write there and changes with
  // nothing else (a restore from a backup puts back the backup's). 0 after a failure.
  int64_t version(std::span<const std::string> tops);
  // The entries of the node `top` (directly below the root) that fail their check, those that
  // keep `set` from replacing or removing it: a value that fails its checksum, entries of the
  // query index that do not match it, index entries of a key without a value.
  std::vector<DamagedEntry> damagedIn(const std::string& top);
  // Removes the node `top` without reading it, damaged entries included: for an operator who
  // has been shown them (damagedIn).
  void discard(const std::string& top);
  // Whether a step failed; the transaction is then rolled back whatever the body returns.
  bool failed() const { return static_cast<bool>(error_); }

 private:
  friend class TreeStore;
  explicit TreeTransaction(TreeRows& rows) : rows_(rows) {}
  TreeRows& rows_;
  StoreError error_;
};

}  // namespace platform::services
