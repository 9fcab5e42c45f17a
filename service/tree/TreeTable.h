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
  static constexpr size_t kMaxEntryLocksPerTop = 64;

  explicit TreeTable(pg::PgConnection& connection) : connection_(connection) {}

  // The node at `path` in stored form; null when absent. A stored entry that this program
  // cannot read back (a row whose value it cannot parse) is left out, with a debug log line
  // naming it, and its path ("channelRequest/KEY") appended to `damaged` when given: one such
  // entry never fails the read of the node around it.
  pg::DbResult<platform::json::Value> node(std::span<const std::string> path, std::vector<std::string>* damaged = nullptr);
  // The children of the node `top` (directly below the root) whose member `field` equals
  // `equalTo` (a string, number or boolean; numbers compare by value), as an object keyed by
  // the children's keys; null when none. Served by the index on that field when there is one.
  // Entries that cannot be read are left out as node() leaves them out.
  pg::DbResult<platform::json::Value> childrenWhereEqual(const std::string& top, const std::string& field,
                                                         const platform::json::Value& equalTo,
                                                         std::vector<std::string>* damaged = nullptr);
  // A number that changes whenever something under `path` (or the whole tree) is written by
  // a committed transaction. Read it before the data it stands for.
  pg::DbResult<int64_t> version(std::span<const std::string> path);
  // The same over several nodes directly below the root: the sum of their write counters and
  // the whole tree's, which changes whenever a committed transaction writes any of them.
  pg::DbResult<int64_t> versionOf(std::span<const std::string> tops);

  // Takes the transaction's locks for `writes` (PostgreSQL advisory locks, released at its
  // end): a node is written by one transaction at a time, and a write of a whole node
  // directly below the root (or of the root) waits for every write inside it. Call once per
  // transaction, before reading what the writes depend on. Takes at most
  // kMaxEntryLocksPerTop + 1 locks per node directly below the root, however many entries the
  // writes name: past that the whole node is locked instead, so that no write can fill
  // PostgreSQL's lock table.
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
// check failure() before trusting a decision. A stored entry that cannot be read is such a
// failure too: the rules never judge a tree with entries missing.
class TableTreeSource : public rules::TreeSource {
 public:
  // What the rules may read. For a device's write, only entries (channelRequest/KEY and below):
  // what a write's rules read then grows with the write, never with a whole node; reading the
  // root or a node directly below it is a failure.
  enum class Reach { anything, entries };

  explicit TableTreeSource(TreeTable& table, Reach reach = Reach::anything) : table_(table), reach_(reach) {}
  platform::json::Value nodeAt(std::span<const std::string> path) override;
  const std::optional<pg::PgError>& failure() const { return failure_; }

 private:
  TreeTable& table_;
  Reach reach_;
  std::map<std::vector<std::string>, platform::json::Value> read_;
  std::optional<pg::PgError> failure_;
};

// Why `value` cannot be kept in PostgreSQL and read back as it was written; none when it can.
// PostgreSQL's JSON keeps no U+0000 in a text or a key, and prints every number in full
// decimal form, which this program reads back only within the 64-bit integer ranges: a number
// of 2^64 or more, or below -2^63, is refused (text and finite numbers within that range read
// back exactly).
std::optional<std::string> storageProblem(const platform::json::Value& value);

}  // namespace service::tree
