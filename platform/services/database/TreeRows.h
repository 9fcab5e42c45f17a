#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/services/database/SqliteHandle.h"
#include "platform/services/database/StoreError.h"
#include "platform/services/database/TreeUpdate.h"

namespace platform::services {

// An entry of the store that fails its check, as an operator is shown it: its path ("channels/k",
// or "channels" for a plain value directly below the root) and what is wrong with it.
struct DamagedEntry {
  std::string path;
  std::string problem;
};

// The rows of a TreeStore file and how a tree maps onto them (see TreeStore.h for the
// layout). Callers hold the store's lock and run multi-statement work inside a transaction.
// Not thread-safe.
class TreeRows {
 public:
  // The tables of a store; run once on a new file.
  static const char* const kSchema;

  explicit TreeRows(SqliteConnection& connection) : connection_(connection) {}

  std::optional<json::Value> read(std::span<const std::string> path, StoreError* error);
  std::optional<json::Value> query(std::span<const std::string> path, const std::string& field,
                                   std::string_view text, StoreError* error);
  bool forEachChild(std::span<const std::string> path,
                    const std::function<void(const std::string& key, const json::Value& child)>& visit,
                    StoreError* error);
  // Replaces the node at `write.path` with `write.value` (stored form; null removes it), and
  // counts the write in the version of the node directly below the root that it touches (the
  // root's own for a write of the whole tree). Every row it replaces or removes is checked
  // first: its value's checksum, and the entries of the query index that its value should
  // have; a write of a whole node (or of the root) also finds entries beyond those and entries
  // of keys without a value. A damaged row refuses the write (StoreError::Kind::damaged naming
  // the store and the entry) before anything is written. The work grows with the rows the
  // write touches, never with the rest of the store.
  bool write(const NodeWrite& write, StoreError* error);
  // The number of writes counted so far in the nodes `tops` (directly below the root) and in
  // the root itself: it grows with every write there, in the write's own transaction.
  bool version(std::span<const std::string> tops, int64_t* version, StoreError* error);
  // The entries of the node `top` (directly below the root) that fail their check, in key
  // order: the rows `write` would refuse to replace, and keys that only the query index holds.
  bool damagedIn(const std::string& top, std::vector<DamagedEntry>* damaged, StoreError* error);
  // Removes the node `top` with its index entries without reading them: the one write that
  // goes ahead over damaged rows, for an operator who was shown what it discards.
  bool discard(const std::string& top, StoreError* error);
  // Resets every statement, so that the transaction around the last steps can end.
  void release();
  // Every row's checksum and value, and the query index against the rows. Each problem names
  // the entry it is about, in words that do not change with writes elsewhere.
  bool checkAll(std::vector<std::string>* problems, StoreError* error);

 private:
  SqliteStatement& statement(SqliteStatement& slot, const char* sql, StoreError* error, bool* ok);
  // The verified value of one row; none when the row is absent.
  bool readRow(std::string_view parent, std::string_view key, std::optional<json::Value>* value, StoreError* error);
  // Replaces the row (parent, key), whose current value is `old`, by `stored` (null deletes it).
  bool replaceRow(const std::string& parent, const std::string& key, const std::optional<json::Value>& old,
                  const json::Value& stored, StoreError* error);
  // Whether an entry of the query index that the row (parent, key) with the verified value
  // `value` should have is not there.
  bool missingIndexEntry(const std::string& parent, const std::string& key, const json::Value& value, bool* missing,
                         StoreError* error);
  // The number of entries in the query index of each key below `parent`.
  bool indexCountsOf(const std::string& parent, std::map<std::string, int64_t>* counts, StoreError* error);
  // Every damaged entry of `top`, each given to `onDamage` until it returns false.
  bool scanTopLevel(const std::string& top, const std::function<bool(DamagedEntry)>& onDamage, StoreError* error);
  // Fails with the first damaged entry of `top` (of the whole tree for none).
  bool verifyTopLevel(const std::optional<std::string>& top, StoreError* error);
  bool countWrite(const std::string& top, StoreError* error);
  bool clearTopLevel(const std::string& key, StoreError* error);
  bool insertTopLevel(const std::string& key, const json::Value& stored, StoreError* error);
  bool run(SqliteStatement& statement, StoreError* error);

  SqliteConnection& connection_;
  SqliteStatement selectRow_, selectChildren_, selectMatches_, upsertRow_, deleteRow_, insertField_,
      deleteField_, deleteFieldsOf_, deleteRowsOf_, selectAll_, findField_, countFieldsByKey_,
      bumpWrites_, selectWrites_;
};

}  // namespace platform::services
