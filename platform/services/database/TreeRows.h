#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/services/database/SqliteHandle.h"
#include "platform/services/database/StoreError.h"
#include "platform/services/database/TreeUpdate.h"

namespace platform::services {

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
  // Replaces the node at `write.path` with `write.value` (stored form; null removes it).
  bool write(const NodeWrite& write, StoreError* error);
  // Resets every statement, so that the transaction around the last steps can end.
  void release();
  // Every row's checksum and value, and the query index against the rows.
  bool checkAll(std::vector<std::string>* problems, StoreError* error);

 private:
  SqliteStatement& statement(SqliteStatement& slot, const char* sql, StoreError* error, bool* ok);
  // The verified value of one row; none when the row is absent.
  bool readRow(std::string_view parent, std::string_view key, std::optional<json::Value>* value, StoreError* error);
  // Replaces the row (parent, key), whose current value is `old`, by `stored` (null deletes it).
  bool replaceRow(const std::string& parent, const std::string& key, const std::optional<json::Value>& old,
                  const json::Value& stored, StoreError* error);
  bool clearTopLevel(const std::string& key, StoreError* error);
  bool insertTopLevel(const std::string& key, const json::Value& stored, StoreError* error);
  bool run(SqliteStatement& statement, StoreError* error);

  SqliteConnection& connection_;
  SqliteStatement selectRow_, selectChildren_, selectMatches_, upsertRow_, deleteRow_, insertField_,
      deleteField_, deleteFieldsOf_, deleteRowsOf_, selectAll_, countFields_, findField_;
};

}  // namespace platform::services
