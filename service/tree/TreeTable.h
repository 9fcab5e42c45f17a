#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "service/pg/DbResult.h"
#include "service/pg/PgConnection.h"
#include "service/rules/AccessCheck.h"
#include "service/rules/TreeSource.h"

namespace service::tree {

// The JSON tree kept in PostgreSQL (table tree_entries, see Schema.cpp): one row per child of
// a node directly below the root, its value in stored form as jsonb. Works on the caller's
// connection, inside the caller's transaction when there is one; not thread-safe, like the
// connection. Paths and values are checked by the caller, by the tree's shared rules
// (platform/services/database: TreeKeys.h, TreeUpdate.h).
class TreeTable {
 public:
  explicit TreeTable(pg::PgConnection& connection) : connection_(connection) {}

  // The node at `path` in stored form; null when absent.
  pg::DbResult<platform::json::Value> node(std::span<const std::string> path);
  // The children of the node `top` (directly below the root) whose member `field` equals
  // `equalTo` (a string, number or boolean; numbers compare by value), as an object keyed by
  // the children's keys; null when none. Served by the index on that field when there is one.
  pg::DbResult<platform::json::Value> childrenWhereEqual(const std::string& top, const std::string& field,
                                                         const platform::json::Value& equalTo);
  // A number that changes whenever something under `path` (or the whole tree) is written by
  // a committed transaction. Read it before the data it stands for.
  pg::DbResult<int64_t> version(std::span<const std::string> path);

  // Takes the transaction's locks for `writes` (PostgreSQL advisory locks, released at its
  // end): a node is written by one transaction at a time, and a write of a whole node
  // directly below the root (or of the root) waits for every write inside it. Call once per
  // transaction, before reading what the writes depend on.
  std::optional<pg::PgError> lockFor(std::span<const rules::PlannedWrite> writes);
  // Makes `writes` (non-overlapping, values in stored form) in the current transaction.
  std::optional<pg::PgError> apply(std::span<const rules::PlannedWrite> writes);
  // Replaces the node `top` with the children `entries` (stored form) in bulk (COPY), for a
  // whole directory at once.
  std::optional<pg::PgError> replaceTop(const std::string& top, const platform::json::Value& value);

  // One index per (top, field) on the field's value among the top's children, made when
  // missing. Statements without parameters: names and fields are quoted by libpq.
  std::optional<pg::PgError> ensureIndexes(const std::vector<std::pair<std::string, std::vector<std::string>>>& indexes);

 private:
  std::optional<pg::PgError> bump(const std::string& top, int shard);

  pg::PgConnection& connection_;
};

// The tree as a transaction sees it, node by node, for the rules. Remembers what it read; the
// first database error is kept (failure()) and the node reads as absent, so the caller must
// check failure() before trusting a decision.
class TableTreeSource : public rules::TreeSource {
 public:
  explicit TableTreeSource(TreeTable& table) : table_(table) {}
  platform::json::Value nodeAt(std::span<const std::string> path) override;
  const std::optional<pg::PgError>& failure() const { return failure_; }

 private:
  TreeTable& table_;
  std::map<std::vector<std::string>, platform::json::Value> read_;
  std::optional<pg::PgError> failure_;
};

}  // namespace service::tree
