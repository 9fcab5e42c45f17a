/*
 * Keeps a JSON tree in SQLite, one row per child of each node directly below the root, with a
 * query index of string members and per-node write counters. Reads rebuild nodes from those rows
 * through finishNode. Writes go through write, which first checks the affected rows and their
 * index entries and then rewrites them with replaceRow. Each write bumps a counter that version
 * sums. Every SQL statement is prepared lazily into a member slot by statement and reused, so two
 * methods that share a slot must not be stepping it at the same time. scanTopLevel, verifyTopLevel
 * and checkAll report damage; only the checking methods find an index entry that is missing or
 * misplaced.
 */
#include "platform/services/database/TreeRows.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeValues.h"

namespace platform::services {

using json::Array;
using json::Object;
using json::Value;

// `nodes` holds one row per child of a node directly below the root (parent = that node's
// key) and one per non-object value directly below the root (parent = ''), each with its
// subtree as compact JSON in read form and a checksum over parent, key and value. `fields`
// indexes every string member of every row's value by a digest of its text, for equal-to
// queries; a match is confirmed against the row itself. `meta` holds, besides marks of the
// store's history, the write counter of each node directly below the root ("writes/KEY"; the
// root's own is "writes/").
const char* const TreeRows::kSchema =
    "CREATE TABLE nodes(parent TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL, checksum INTEGER NOT NULL,"
    " PRIMARY KEY(parent, key)) WITHOUT ROWID;"
    "CREATE TABLE fields(parent TEXT NOT NULL, name TEXT NOT NULL, digest INTEGER NOT NULL, key TEXT NOT NULL,"
    " PRIMARY KEY(parent, name, digest, key)) WITHOUT ROWID;"
    "CREATE TABLE meta(name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;";

namespace {

// Over the row's place as well as its value, so that a value moved to another row fails too.
int64_t rowChecksum(std::string_view parent, std::string_view key, std::string_view bytes) {
  // Each part's hash seeds the next one, so moving bytes between parent, key and value changes the
  // sum.
  XXH64_hash_t sum = XXH3_64bits(parent.data(), parent.size());
  sum = XXH3_64bits_withSeed(key.data(), key.size(), sum);
  sum = XXH3_64bits_withSeed(bytes.data(), bytes.size(), sum);
  int64_t out;
  // The unsigned hash is copied bit for bit into a signed integer, the type SQLite stores, so
  // values above the signed range are kept rather than converted.
  std::memcpy(&out, &sum, sizeof out);
  return out;
}

// Digest of a string member's text, used as the `digest` column of the query index and as the
// value an equal-to query looks up.
int64_t textDigest(std::string_view text) {
  const XXH64_hash_t sum = XXH3_64bits(text.data(), text.size());
  int64_t out;
  std::memcpy(&out, &sum, sizeof out);
  return out;
}

// A node's children, each already in read form, with the list rule applied at this level.
Value finishNode(Object children) {
  // A node with no children reads as null. When readsAsList accepts the keys, the node becomes an
  // array sized to the largest integer key plus one, and missing indexes stay null. With keys "0"
  // and "2", the array has three slots and slot 1 is null.
  if (children.empty()) return Value();
  std::vector<std::string_view> keys;
  keys.reserve(children.size());
  for (const auto& member : children) keys.push_back(member.first);
  if (!readsAsList(keys)) return Value::object(std::move(children));
  uint32_t largest = 0;
  for (std::string_view key : keys) largest = std::max(largest, *integerKey(key));
  Array list(static_cast<size_t>(largest) + 1);
  for (const auto& [key, child] : children) list[*integerKey(key)] = child;
  return Value::array(std::move(list));
}

// A parent of '' marks a plain value directly below the root, so its path is just the key.
std::string entryPath(std::string_view parent, std::string_view key) {
  return parent.empty() ? std::string(key) : std::string(parent) + "/" + std::string(key);
}

StoreError damagedEntry(const SqliteConnection& connection, const DamagedEntry& entry) {
  return {StoreError::Kind::damaged,
          connection.file().string() + " is damaged: the entry " + entry.path + " " + entry.problem};
}

StoreError damagedRow(const SqliteConnection& connection, std::string_view parent, std::string_view key,
                      const char* what) {
  return damagedEntry(connection, {entryPath(parent, key), what});
}

constexpr const char* kStaleIndex = "does not match its entries in the query index";
constexpr const char* kOrphanIndex = "has entries in the query index but no stored value";

// What is wrong with the row read by `statement` (columns: parent, key, value, checksum); none
// when `value` holds its verified value.
const char* rowProblem(const SqliteStatement& statement, Value* value) {
  // The checksum is tested before parsing, so a row that was moved or altered is reported as such
  // even when its bytes are still valid JSON.
  const std::string_view bytes = statement.blob(2);
  if (rowChecksum(statement.text(0), statement.text(1), bytes) != statement.integer(3)) return "fails its checksum";
  auto parsed = json::parse(bytes);
  if (!parsed.ok()) return "is not JSON";
  *value = std::move(parsed.value());
  return nullptr;
}

// The verified value of a row read by `statement`.
bool decodeRow(const SqliteConnection& connection, const SqliteStatement& statement, Value* value, StoreError* error) {
  if (const char* problem = rowProblem(statement, value)) {
    if (error) *error = damagedRow(connection, statement.text(0), statement.text(1), problem);
    return false;
  }
  return true;
}

// The (name, text) pairs the query index holds for a row's value.
template <typename Visit>
void forEachIndexedField(const Value& value, Visit visit) {
  // Only direct string members of an object value are indexed. Nested objects, numbers and values
  // that are not objects add no entries.
  if (const Object* object = value.asObject()) {
    for (const auto& [name, member] : *object) {
      if (const std::string* text = member.asString()) visit(name, *text);
    }
  }
}

// Rows hold the read form. A value that cannot be serialized is stored as "null".
std::string encode(const Value& stored) { return json::serialize(readForm(stored)).value_or("null"); }

}  // namespace

// Prepares the slot on first use and always returns it reset. When preparing fails, `ok` is false
// and the returned slot must not be stepped.
SqliteStatement& TreeRows::statement(SqliteStatement& slot, const char* sql, StoreError* error, bool* ok) {
  *ok = true;
  if (!slot.prepared() && !slot.prepare(connection_, sql, error)) *ok = false;
  return slot.reset();
}

// Resets every cached statement so that none is left mid-step or holding bound values. The
// statements stay prepared.
void TreeRows::release() {
  for (SqliteStatement* statement : {&selectRow_, &selectChildren_, &selectMatches_, &upsertRow_, &deleteRow_,
                                     &insertField_, &deleteField_, &deleteFieldsOf_, &deleteRowsOf_, &selectAll_,
                                     &findField_, &countFieldsByKey_, &bumpWrites_,
                                     &selectWrites_}) {
    statement->reset();
  }
}

// Both finishing and yielding a row count as success, so this serves writes and single-row probes
// alike.
bool TreeRows::run(SqliteStatement& statement, StoreError* error) {
  const int rc = statement.step();
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  if (error) *error = connection_.errorFrom(rc, "write");
  return false;
}

// `value` is cleared before the result is known, so on DONE it reads as absent and the call still
// succeeds.
bool TreeRows::readRow(std::string_view parent, std::string_view key, std::optional<Value>* value, StoreError* error) {
  bool ok;
  auto& select = statement(selectRow_, "SELECT parent, key, value, checksum FROM nodes WHERE parent = ?1 AND key = ?2",
                           error, &ok);
  if (!ok) return false;
  select.bind(1, parent).bind(2, key);
  const int rc = select.step();
  value->reset();
  if (rc == SQLITE_DONE) return true;
  if (rc != SQLITE_ROW) {
    if (error) *error = connection_.errorFrom(rc, "read");
    return false;
  }
  Value decoded;
  if (!decodeRow(connection_, select, &decoded, error)) return false;
  *value = std::move(decoded);
  return true;
}

bool TreeRows::forEachChild(std::span<const std::string> path,
                            const std::function<void(const std::string& key, const Value& child)>& visit,
                            StoreError* error) {
  // For a node directly below the root, rows are streamed straight to `visit` without building the
  // node. A plain value stored there has no child rows and so yields no visits.
  if (path.size() == 1) {
    bool ok;
    auto& select = statement(selectChildren_, "SELECT parent, key, value, checksum FROM nodes WHERE parent = ?1",
                             error, &ok);
    if (!ok) return false;
    select.bind(1, path[0]);
    int rc;
    std::string key;
    while ((rc = select.step()) == SQLITE_ROW) {
      Value child;
      if (!decodeRow(connection_, select, &child, error)) return false;
      key.assign(select.text(1));
      visit(key, child);
    }
    if (rc != SQLITE_DONE) {
      if (error) *error = connection_.errorFrom(rc, "read");
      return false;
    }
    return true;
  }
  StoreError failure;
  const auto node = read(path, &failure);
  if (failure) {
    if (error) *error = failure;
    return false;
  }
  // Deeper nodes are read whole. List slots that are null are skipped, and the others are visited
  // under their decimal index.
  if (!node) return true;
  if (const Object* object = node->asObject()) {
    for (const auto& [key, child] : *object) visit(key, child);
  } else if (const Array* list = node->asArray()) {
    for (size_t i = 0; i < list->size(); ++i) {
      if (!(*list)[i].isNull()) visit(std::to_string(i), (*list)[i]);
    }
  }
  return true;
}

std::optional<Value> TreeRows::read(std::span<const std::string> path, StoreError* error) {
  // The whole tree is read in (parent, key) order, so rows with parent '' come first and each
  // other parent's rows are contiguous. This is what lets each group be flushed into `root` the
  // moment its parent changes.
  if (path.empty()) {
    bool ok;
    auto& select = statement(selectAll_, "SELECT parent, key, value, checksum FROM nodes ORDER BY parent, key",
                             error, &ok);
    if (!ok) return std::nullopt;
    Object root;
    Object current;
    std::string currentParent;
    int rc;
    auto flush = [&] {
      if (!current.empty()) root.appendUnique(currentParent, finishNode(std::move(current)));
      current = Object();
    };
    while ((rc = select.step()) == SQLITE_ROW) {
      Value value;
      if (!decodeRow(connection_, select, &value, error)) return std::nullopt;
      const std::string_view parent = select.text(0);
      if (parent.empty()) {
        // A plain value directly below the root goes straight into `root`. Its key is not a parent
        // of any later group.
        root.set(std::string(select.text(1)), std::move(value));
        continue;
      }
      if (parent != currentParent) {
        flush();
        currentParent.assign(parent);
      }
      current.appendUnique(std::string(select.text(1)), std::move(value));
    }
    flush();
    if (rc != SQLITE_DONE) {
      if (error) *error = connection_.errorFrom(rc, "read");
      return std::nullopt;
    }
    // The list rule also applies at the root. An empty store reads as none.
    Value tree = finishNode(std::move(root));
    return tree.isNull() ? std::nullopt : std::optional<Value>(std::move(tree));
  }
  if (path.size() == 1) {
    bool ok;
    auto& select = statement(selectChildren_, "SELECT parent, key, value, checksum FROM nodes WHERE parent = ?1",
                             error, &ok);
    if (!ok) return std::nullopt;
    select.bind(1, path[0]);
    Object children;
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
      Value child;
      if (!decodeRow(connection_, select, &child, error)) return std::nullopt;
      children.appendUnique(std::string(select.text(1)), std::move(child));
    }
    if (rc != SQLITE_DONE) {
      if (error) *error = connection_.errorFrom(rc, "read");
      return std::nullopt;
    }
    // Child rows win. The plain row at ("", key) is only looked up when the node has no children.
    if (!children.empty()) return finishNode(std::move(children));
    std::optional<Value> scalar;
    if (!readRow("", path[0], &scalar, error)) return std::nullopt;
    return scalar;
  }
  // Deeper paths read only the single row for the first two segments and walk the rest inside its
  // value. For ["users", "u1", "name"], the row is (users, u1) and nodeAt descends into "name".
  std::optional<Value> row;
  if (!readRow(path[0], path[1], &row, error) || !row) return std::nullopt;
  Value node = nodeAt(*row, path.subspan(2));
  return node.isNull() ? std::nullopt : std::optional<Value>(std::move(node));
}

std::optional<Value> TreeRows::query(std::span<const std::string> path, const std::string& field, std::string_view text,
                                     StoreError* error) {
  if (path.size() != 1) {
    // Only the children of a node directly below the root are indexed; elsewhere the node
    // itself is read and its children compared.
    StoreError failure;
    const auto node = read(path, &failure);
    if (failure) {
      if (error) *error = failure;
      return std::nullopt;
    }
    Value matches = node ? childrenWhereEqual(*node, field, text) : Value();
    return matches.isNull() ? std::nullopt : std::optional<Value>(std::move(matches));
  }
  bool ok;
  auto& select = statement(selectMatches_,
                           "SELECT n.parent, n.key, n.value, n.checksum FROM fields f JOIN nodes n"
                           " ON n.parent = f.parent AND n.key = f.key"
                           " WHERE f.parent = ?1 AND f.name = ?2 AND f.digest = ?3",
                           error, &ok);
  if (!ok) return std::nullopt;
  // The index matches on the digest only. Each candidate is compared again on its real text, so a
  // digest collision adds nothing.
  select.bind(1, path[0]).bind(2, field).bind(3, textDigest(text));
  Object matches;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    Value child;
    if (!decodeRow(connection_, select, &child, error)) return std::nullopt;
    if (childFieldEquals(child, field, text)) matches.appendUnique(std::string(select.text(1)), std::move(child));
  }
  if (rc != SQLITE_DONE) {
    if (error) *error = connection_.errorFrom(rc, "read");
    return std::nullopt;
  }
  if (matches.empty()) return std::nullopt;
  return Value::object(std::move(matches));
}

bool TreeRows::replaceRow(const std::string& parent, const std::string& key, const std::optional<Value>& old,
                          const Value& stored, StoreError* error) {
  bool ok;
  // The old value is needed to find its index entries, which are keyed by text digest. Rows
  // directly below the root, with parent '', have no entries.
  if (old && !parent.empty()) {
    auto& remove = statement(deleteField_,
                             "DELETE FROM fields WHERE parent = ?1 AND name = ?2 AND digest = ?3 AND key = ?4", error,
                             &ok);
    if (!ok) return false;
    bool removed = true;
    forEachIndexedField(*old, [&](const std::string& name, const std::string& text) {
      // forEachIndexedField cannot stop early, so the flag skips the remaining deletes after the
      // first failure and keeps its error.
      if (removed) removed = run(remove.reset().bind(1, parent).bind(2, name).bind(3, textDigest(text)).bind(4, key), error);
    });
    if (!removed) return false;
  }
  // A null value removes the row rather than storing null.
  if (stored.isNull()) {
    auto& remove = statement(deleteRow_, "DELETE FROM nodes WHERE parent = ?1 AND key = ?2", error, &ok);
    return ok && run(remove.bind(1, parent).bind(2, key), error);
  }
  const std::string bytes = encode(stored);
  auto& upsert = statement(upsertRow_, "INSERT OR REPLACE INTO nodes(parent, key, value, checksum) VALUES(?1, ?2, ?3, ?4)",
                           error, &ok);
  // The checksum is taken over exactly the bytes stored, together with the row's place.
  if (!ok || !run(upsert.bind(1, parent).bind(2, key).bindBlob(3, bytes).bind(4, rowChecksum(parent, key, bytes)), error)) {
    return false;
  }
  if (parent.empty()) return true;
  auto& insert = statement(insertField_, "INSERT OR IGNORE INTO fields(parent, name, digest, key) VALUES(?1, ?2, ?3, ?4)",
                           error, &ok);
  if (!ok) return false;
  bool inserted = true;
  forEachIndexedField(stored, [&](const std::string& name, const std::string& text) {
    // INSERT OR IGNORE leaves an entry that is already present in place. As with the deletes, the
    // flag stops further inserts after the first failure.
    if (inserted) inserted = run(insert.reset().bind(1, parent).bind(2, name).bind(3, textDigest(text)).bind(4, key), error);
  });
  return inserted;
}

// Reports in `missing` whether any string member of `value` lacks its index entry. It does not
// detect extra entries. The search stops at the first missing one.
bool TreeRows::missingIndexEntry(const std::string& parent, const std::string& key, const Value& value, bool* missing,
                                 StoreError* error) {
  *missing = false;
  if (parent.empty()) return true;  // plain values directly below the root are not indexed
  bool ok;
  auto& find = statement(findField_, "SELECT 1 FROM fields WHERE parent = ?1 AND name = ?2 AND digest = ?3 AND key = ?4",
                         error, &ok);
  if (!ok) return false;
  // SQLITE_ROW stands for "no error so far". A DONE from the probe means the entry is absent, so
  // it sets `missing` and resets rc to ROW, so that only real step failures reach the error branch
  // below.
  int rc = SQLITE_ROW;
  forEachIndexedField(value, [&](const std::string& name, const std::string& text) {
    if (rc == SQLITE_ROW && !*missing) {
      rc = find.reset().bind(1, parent).bind(2, name).bind(3, textDigest(text)).bind(4, key).step();
      if (rc == SQLITE_DONE) {
        *missing = true;
        rc = SQLITE_ROW;
      }
    }
  });
  if (rc != SQLITE_ROW) {
    if (error) *error = connection_.errorFrom(rc, "read");
    return false;
  }
  return true;
}

bool TreeRows::indexCountsOf(const std::string& parent, std::map<std::string, int64_t>* counts, StoreError* error) {
  bool ok;
  auto& select = statement(countFieldsByKey_, "SELECT key, count(*) FROM fields WHERE parent = ?1 GROUP BY key", error,
                           &ok);
  if (!ok) return false;
  select.bind(1, parent);
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) counts->emplace(std::string(select.text(0)), select.integer(1));
  if (rc != SQLITE_DONE) {
    if (error) *error = connection_.errorFrom(rc, "read");
    return false;
  }
  return true;
}

bool TreeRows::scanTopLevel(const std::string& top, const std::function<bool(DamagedEntry)>& onDamage,
                            StoreError* error) {
  // Only a failure to run the scan stops it; damage is collected and handed over in key order.
  std::vector<DamagedEntry> found;
  // A key is erased as its row is seen, so the keys left over afterwards have index entries but no
  // row.
  std::map<std::string, int64_t> indexed;  // key → its entries in the query index
  if (!indexCountsOf(top, &indexed, error)) return false;
  bool ok;
  auto& select = statement(selectChildren_, "SELECT parent, key, value, checksum FROM nodes WHERE parent = ?1", error, &ok);
  if (!ok) return false;
  select.bind(1, top);
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    const std::string key(select.text(1));
    const auto counted = indexed.find(key);
    const int64_t entries = counted == indexed.end() ? 0 : counted->second;
    if (counted != indexed.end()) indexed.erase(counted);
    Value value;
    // A row that fails its checksum or parse is reported once, and its index entries are not
    // checked.
    if (const char* problem = rowProblem(select, &value)) {
      found.push_back({entryPath(top, key), problem});
      continue;
    }
    int64_t expected = 0;
    // The expected number of entries is the number of direct string members. With
    // {"a":"x","b":1,"c":"y"} it is 2.
    forEachIndexedField(value, [&](const std::string&, const std::string&) { ++expected; });
    bool missing;
    if (!missingIndexEntry(top, key, value, &missing, error)) return false;
    // Each indexed member has one name, so the entries match exactly when all are there and no
    // others are.
    if (missing || entries != expected) found.push_back({entryPath(top, key), kStaleIndex});
  }
  if (rc != SQLITE_DONE) {
    if (error) *error = connection_.errorFrom(rc, "read");
    return false;
  }
  for (const auto& [key, entries] : indexed) found.push_back({entryPath(top, key), kOrphanIndex});
  auto& scalar = statement(selectRow_, "SELECT parent, key, value, checksum FROM nodes WHERE parent = ?1 AND key = ?2",
                           error, &ok);
  if (!ok) return false;
  // Also checks the plain row at ("", top). The empty string_view binds as the '' parent.
  rc = scalar.bind(1, std::string_view()).bind(2, top).step();
  if (rc == SQLITE_ROW) {
    Value value;
    if (const char* problem = rowProblem(scalar, &value)) found.push_back({top, problem});
  } else if (rc != SQLITE_DONE) {
    if (error) *error = connection_.errorFrom(rc, "read");
    return false;
  }
  // Damage is sorted by path so that the order does not depend on how the rows were stored.
  // onDamage can stop the hand-over by returning false.
  std::sort(found.begin(), found.end(), [](const DamagedEntry& a, const DamagedEntry& b) { return a.path < b.path; });
  for (DamagedEntry& entry : found) {
    if (!onDamage(std::move(entry))) break;
  }
  return true;
}

bool TreeRows::verifyTopLevel(const std::optional<std::string>& top, StoreError* error) {
  std::optional<DamagedEntry> first;
  // Returns false so that each scan ends the hand-over after the first entry.
  const auto stopAtFirst = [&](DamagedEntry entry) {
    first = std::move(entry);
    return false;
  };
  if (top) {
    if (!scanTopLevel(*top, stopAtFirst, error)) return false;
  } else {
    // Every node directly below the root: those with rows, plain values, and any that only
    // the query index names.
    SqliteStatement tops;
    // A one-off statement rather than a cached slot, because scanTopLevel steps the cached ones
    // inside the loop below.
    if (!tops.prepare(connection_,
                      "SELECT parent FROM nodes WHERE parent <> '' UNION SELECT key FROM nodes WHERE parent = ''"
                      " UNION SELECT parent FROM fields",
                      error)) {
      return false;
    }
    std::vector<std::string> names;
    int rc;
    while ((rc = tops.step()) == SQLITE_ROW) names.emplace_back(tops.text(0));
    if (rc != SQLITE_DONE) {
      if (error) *error = connection_.errorFrom(rc, "read");
      return false;
    }
    for (const std::string& name : names) {
      if (!scanTopLevel(name, stopAtFirst, error)) return false;
      // Names are scanned in the order the UNION returned them, and the check stops at the first
      // node that has any damage.
      if (first) break;
    }
  }
  if (first) {
    if (error) *error = damagedEntry(connection_, *first);
    return false;
  }
  return true;
}

// Collects every damaged entry below `top`. It returns false only when the scan itself fails, and
// damage alone does not.
bool TreeRows::damagedIn(const std::string& top, std::vector<DamagedEntry>* damaged, StoreError* error) {
  return scanTopLevel(
      top,
      [&](DamagedEntry entry) {
        damaged->push_back(std::move(entry));
        return true;
      },
      error);
}

// Drops the node's rows and index entries and counts this as a write, so version moves for readers
// of `top`.
bool TreeRows::discard(const std::string& top, StoreError* error) {
  return clearTopLevel(top, error) && countWrite(top, error);
}

bool TreeRows::countWrite(const std::string& top, StoreError* error) {
  bool ok;
  // The first write of a node stores '1'. Each later one casts the text to an integer and adds
  // one, so "1" becomes "2".
  auto& bump = statement(bumpWrites_,
                         "INSERT INTO meta(name, value) VALUES(?1, '1')"
                         " ON CONFLICT(name) DO UPDATE SET value = CAST(value AS INTEGER) + 1",
                         error, &ok);
  return ok && run(bump.bind(1, "writes/" + top), error);
}

// The sum of the root counter and the counter of each node in `tops`, with an absent counter
// counting as 0. A whole-tree write or any write below a listed node therefore changes the result.
// With writes/ at 3 and writes/a at 2, the version for ["a"] is 5. A name listed twice is counted
// twice.
bool TreeRows::version(std::span<const std::string> tops, int64_t* version, StoreError* error) {
  bool ok;
  auto& select = statement(selectWrites_, "SELECT CAST(value AS INTEGER) FROM meta WHERE name = ?1", error, &ok);
  if (!ok) return false;
  int64_t sum = 0;
  auto add = [&](const std::string& top) {
    const int rc = select.reset().bind(1, "writes/" + top).step();
    if (rc == SQLITE_ROW) sum += select.integer(0);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
    if (error) *error = connection_.errorFrom(rc, "read");
    return false;
  };
  if (!add("")) return false;
  for (const std::string& top : tops) {
    if (!add(top)) return false;
  }
  *version = sum;
  return true;
}

// Index entries go first, then the child rows, then the plain row with parent ''. After that the
// node has nothing left in any of the three places.
bool TreeRows::clearTopLevel(const std::string& key, StoreError* error) {
  bool ok;
  auto& fields = statement(deleteFieldsOf_, "DELETE FROM fields WHERE parent = ?1", error, &ok);
  if (!ok || !run(fields.bind(1, key), error)) return false;
  auto& rows = statement(deleteRowsOf_, "DELETE FROM nodes WHERE parent = ?1", error, &ok);
  if (!ok || !run(rows.bind(1, key), error)) return false;
  auto& scalar = statement(deleteRow_, "DELETE FROM nodes WHERE parent = ?1 AND key = ?2", error, &ok);
  return ok && run(scalar.bind(1, std::string_view()).bind(2, key), error);
}

bool TreeRows::insertTopLevel(const std::string& key, const Value& stored, StoreError* error) {
  // A null node writes nothing. An object becomes one row per child, indexed. Any other value
  // becomes one plain row with parent ''.
  if (stored.isNull()) return true;
  if (const Object* children = stored.asObject()) {
    for (const auto& [childKey, child] : *children) {
      if (!replaceRow(key, childKey, std::nullopt, child, error)) return false;
    }
    return true;
  }
  return replaceRow("", key, std::nullopt, stored, error);
}

bool TreeRows::write(const NodeWrite& write, StoreError* error) {
  const auto& path = write.path;
  if (path.empty()) {
    // The whole store is checked before it is wiped, so that existing damage is reported instead
    // of being overwritten without notice.
    if (!verifyTopLevel(std::nullopt, error)) return false;
    if (!connection_.exec("DELETE FROM fields; DELETE FROM nodes;", error)) return false;
    // Only an object root writes nodes. Any other root value leaves the store empty. The root
    // counter is bumped in either case.
    if (const Object* top = write.value.asObject()) {
      for (const auto& [key, node] : *top) {
        if (!insertTopLevel(key, node, error)) return false;
      }
    }
    return countWrite("", error);
  }
  if (path.size() == 1) {
    // Checks, clears and refills the node before counting the write. The first step that fails
    // ends the chain.
    return verifyTopLevel(path[0], error) && clearTopLevel(path[0], error) &&
           insertTopLevel(path[0], write.value, error) && countWrite(path[0], error);
  }
  // A value directly below the root that is not an object becomes one.
  std::optional<Value> scalar;
  // Writing below a plain value directly below the root turns that node into an object, so the
  // plain row is removed first and its value is dropped.
  if (!readRow("", path[0], &scalar, error)) return false;
  if (scalar && !replaceRow("", path[0], scalar, Value(), error)) return false;
  std::optional<Value> old;
  if (!readRow(path[0], path[1], &old, error)) return false;
  // The row's entries in the query index are found by its value; an entry left of another text
  // or another row is found by `check`, and by a write of the whole node.
  bool missing = false;
  // The old entries are removed by recomputing them from the old value. If one is already missing,
  // removing them cannot be relied on, so the write is refused as damage.
  if (old && !missingIndexEntry(path[0], path[1], *old, &missing, error)) return false;
  if (missing) {
    if (error) *error = damagedEntry(connection_, {entryPath(path[0], path[1]), kStaleIndex});
    return false;
  }
  // Rows hold the read form, so the old value is converted back to stored form before withNodeSet
  // applies the change. For path ["users", "u1", "name"], the whole (users, u1) row is rewritten
  // with its "name" member changed.
  const Value current = old ? storedForm(*old) : Value();
  const Value updated = withNodeSet(current, std::span(path).subspan(2), write.value);
  return replaceRow(path[0], path[1], old, updated, error) && countWrite(path[0], error);
}

bool TreeRows::checkAll(std::vector<std::string>* problems, StoreError* error) {
  // The query index is read whole, in the order it is stored, rather than searched: in a file
  // whose order is damaged a search may miss an entry that is there, and miss it or not as
  // writes elsewhere move it. Entries and rows are known by digests of their places.
  std::unordered_set<uint64_t> entries;            // (parent, name, digest, key)
  std::unordered_map<uint64_t, int64_t> perRow;    // (parent, key) → its entries
  // Ids are rowChecksum over the place alone. A row's id uses an empty value, and an entry's id
  // hashes its name, a NUL separator and the raw digest bytes in the value slot.
  const auto rowId = [](std::string_view parent, std::string_view key) {
    return static_cast<uint64_t>(rowChecksum(parent, key, {}));
  };
  const auto entryId = [](std::string_view parent, std::string_view key, std::string_view name, int64_t digest) {
    return static_cast<uint64_t>(
        rowChecksum(parent, key, std::string(name) + '\0' + std::string(reinterpret_cast<const char*>(&digest), sizeof digest)));
  };
  {
    SqliteStatement all;
    if (!all.prepare(connection_, "SELECT parent, name, digest, key FROM fields", error)) return false;
    int rc;
    while ((rc = all.step()) == SQLITE_ROW) {
      entries.insert(entryId(all.text(0), all.text(3), all.text(1), all.integer(2)));
      ++perRow[rowId(all.text(0), all.text(3))];
    }
    if (rc != SQLITE_DONE) {
      if (error) *error = connection_.errorFrom(rc, "read");
      return false;
    }
  }
  bool ok;
  auto& select = statement(selectAll_, "SELECT parent, key, value, checksum FROM nodes ORDER BY parent, key", error,
                           &ok);
  if (!ok) return false;
  std::unordered_set<uint64_t> rows;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    const std::string parent(select.text(0));
    const std::string key(select.text(1));
    rows.insert(rowId(parent, key));
    Value value;
    StoreError damage;
    // A row that fails its checksum or parse adds its damage message, and the loop goes on with
    // the other rows.
    if (!decodeRow(connection_, select, &value, &damage)) {
      // Its entries in the index cannot be told from its value; its damage says enough.
      problems->push_back(damage.message);
      continue;
    }
    if (auto why = keyProblem(key)) problems->push_back("the row " + parent + "/" + key + " has a bad key: " + *why);
    // Plain values directly below the root are not indexed, so only their key is checked.
    if (parent.empty()) continue;
    int64_t present = 0;
    forEachIndexedField(value, [&](const std::string& name, const std::string& text) {
      if (entries.count(entryId(parent, key, name, textDigest(text)))) {
        ++present;
      } else {
        problems->push_back("the query index lacks " + parent + "/" + key + "/" + name);
      }
    });
    const auto counted = perRow.find(rowId(parent, key));
    // If there are more entries under this row than members that matched, some entries belong to
    // other text.
    if (counted != perRow.end() && counted->second > present) {
      problems->push_back("the query index holds entries of " + entryPath(parent, key) +
                          " that do not match its stored value");
    }
  }
  if (rc != SQLITE_DONE) {
    if (error) *error = connection_.errorFrom(rc, "read");
    return false;
  }
  // Entries of keys without a row, named by a second pass over the index (rare: only a damaged
  // store has them).
  if (perRow.size() > rows.size() || std::any_of(perRow.begin(), perRow.end(), [&](const auto& row) {
        return !rows.count(row.first);
      })) {
    SqliteStatement orphans;
    if (!orphans.prepare(connection_, "SELECT DISTINCT parent, key FROM fields", error)) return false;
    std::vector<std::string> named;
    while ((rc = orphans.step()) == SQLITE_ROW) {
      if (!rows.count(rowId(orphans.text(0), orphans.text(1)))) {
        named.push_back("the query index holds entries of " + entryPath(orphans.text(0), orphans.text(1)) +
                        " that do not match its stored value");
      }
    }
    if (rc != SQLITE_DONE) {
      if (error) *error = connection_.errorFrom(rc, "read");
      return false;
    }
    // Sorted so that the report for orphan entries does not depend on the order of the index.
    std::sort(named.begin(), named.end());
    problems->insert(problems->end(), named.begin(), named.end());
  }
  return true;
}

}  // namespace platform::services
