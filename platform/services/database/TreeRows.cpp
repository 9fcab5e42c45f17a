#include "platform/services/database/TreeRows.h"

#include <xxhash.h>

#include <cstring>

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
// queries; a match is confirmed against the row itself.
const char* const TreeRows::kSchema =
    "CREATE TABLE nodes(parent TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL, checksum INTEGER NOT NULL,"
    " PRIMARY KEY(parent, key)) WITHOUT ROWID;"
    "CREATE TABLE fields(parent TEXT NOT NULL, name TEXT NOT NULL, digest INTEGER NOT NULL, key TEXT NOT NULL,"
    " PRIMARY KEY(parent, name, digest, key)) WITHOUT ROWID;"
    "CREATE TABLE meta(name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;";

namespace {

// Over the row's place as well as its value, so that a value moved to another row fails too.
int64_t rowChecksum(std::string_view parent, std::string_view key, std::string_view bytes) {
  XXH64_hash_t sum = XXH3_64bits(parent.data(), parent.size());
  sum = XXH3_64bits_withSeed(key.data(), key.size(), sum);
  sum = XXH3_64bits_withSeed(bytes.data(), bytes.size(), sum);
  int64_t out;
  std::memcpy(&out, &sum, sizeof out);
  return out;
}

int64_t textDigest(std::string_view text) {
  const XXH64_hash_t sum = XXH3_64bits(text.data(), text.size());
  int64_t out;
  std::memcpy(&out, &sum, sizeof out);
  return out;
}

// A node's children, each already in read form, with the list rule applied at this level.
Value finishNode(Object children) {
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

StoreError damagedRow(const SqliteConnection& connection, std::string_view parent, std::string_view key,
                      const char* what) {
  const std::string where = parent.empty() ? std::string(key) : std::string(parent) + "/" + std::string(key);
  return {StoreError::Kind::damaged, connection.file().string() + " is damaged: the stored value of " + where + " " + what};
}

// The verified value of a row read by `statement` (columns: parent, key, value, checksum).
bool decodeRow(const SqliteConnection& connection, const SqliteStatement& statement, Value* value, StoreError* error) {
  const std::string_view parent = statement.text(0);
  const std::string_view key = statement.text(1);
  const std::string_view bytes = statement.blob(2);
  if (rowChecksum(parent, key, bytes) != statement.integer(3)) {
    if (error) *error = damagedRow(connection, parent, key, "fails its checksum");
    return false;
  }
  auto parsed = json::parse(bytes);
  if (!parsed.ok()) {
    if (error) *error = damagedRow(connection, parent, key, "is not JSON");
    return false;
  }
  *value = std::move(parsed.value());
  return true;
}

// The (name, text) pairs the query index holds for a row's value.
template <typename Visit>
void forEachIndexedField(const Value& value, Visit visit) {
  if (const Object* object = value.asObject()) {
    for (const auto& [name, member] : *object) {
      if (const std::string* text = member.asString()) visit(name, *text);
    }
  }
}

std::string encode(const Value& stored) { return json::serialize(readForm(stored)).value_or("null"); }

}  // namespace

SqliteStatement& TreeRows::statement(SqliteStatement& slot, const char* sql, StoreError* error, bool* ok) {
  *ok = true;
  if (!slot.prepared() && !slot.prepare(connection_, sql, error)) *ok = false;
  return slot.reset();
}

void TreeRows::release() {
  for (SqliteStatement* statement : {&selectRow_, &selectChildren_, &selectMatches_, &upsertRow_, &deleteRow_,
                                     &insertField_, &deleteField_, &deleteFieldsOf_, &deleteRowsOf_, &selectAll_,
                                     &countFields_, &findField_}) {
    statement->reset();
  }
}

bool TreeRows::run(SqliteStatement& statement, StoreError* error) {
  const int rc = statement.step();
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  if (error) *error = connection_.errorFrom(rc, "write");
  return false;
}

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
    if (!children.empty()) return finishNode(std::move(children));
    std::optional<Value> scalar;
    if (!readRow("", path[0], &scalar, error)) return std::nullopt;
    return scalar;
  }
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
  if (old && !parent.empty()) {
    auto& remove = statement(deleteField_,
                             "DELETE FROM fields WHERE parent = ?1 AND name = ?2 AND digest = ?3 AND key = ?4", error,
                             &ok);
    if (!ok) return false;
    bool removed = true;
    forEachIndexedField(*old, [&](const std::string& name, const std::string& text) {
      if (removed) removed = run(remove.reset().bind(1, parent).bind(2, name).bind(3, textDigest(text)).bind(4, key), error);
    });
    if (!removed) return false;
  }
  if (stored.isNull()) {
    auto& remove = statement(deleteRow_, "DELETE FROM nodes WHERE parent = ?1 AND key = ?2", error, &ok);
    return ok && run(remove.bind(1, parent).bind(2, key), error);
  }
  const std::string bytes = encode(stored);
  auto& upsert = statement(upsertRow_, "INSERT OR REPLACE INTO nodes(parent, key, value, checksum) VALUES(?1, ?2, ?3, ?4)",
                           error, &ok);
  if (!ok || !run(upsert.bind(1, parent).bind(2, key).bindBlob(3, bytes).bind(4, rowChecksum(parent, key, bytes)), error)) {
    return false;
  }
  if (parent.empty()) return true;
  auto& insert = statement(insertField_, "INSERT OR IGNORE INTO fields(parent, name, digest, key) VALUES(?1, ?2, ?3, ?4)",
                           error, &ok);
  if (!ok) return false;
  bool inserted = true;
  forEachIndexedField(stored, [&](const std::string& name, const std::string& text) {
    if (inserted) inserted = run(insert.reset().bind(1, parent).bind(2, name).bind(3, textDigest(text)).bind(4, key), error);
  });
  return inserted;
}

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
    if (!connection_.exec("DELETE FROM fields; DELETE FROM nodes;", error)) return false;
    if (const Object* top = write.value.asObject()) {
      for (const auto& [key, node] : *top) {
        if (!insertTopLevel(key, node, error)) return false;
      }
    }
    return true;
  }
  if (path.size() == 1) return clearTopLevel(path[0], error) && insertTopLevel(path[0], write.value, error);
  // A value directly below the root that is not an object becomes one.
  std::optional<Value> scalar;
  if (!readRow("", path[0], &scalar, error)) return false;
  if (scalar && !replaceRow("", path[0], scalar, Value(), error)) return false;
  std::optional<Value> old;
  if (!readRow(path[0], path[1], &old, error)) return false;
  const Value current = old ? storedForm(*old) : Value();
  const Value updated = withNodeSet(current, std::span(path).subspan(2), write.value);
  return replaceRow(path[0], path[1], old, updated, error);
}

bool TreeRows::checkAll(std::vector<std::string>* problems, StoreError* error) {
  bool ok;
  auto& select = statement(selectAll_, "SELECT parent, key, value, checksum FROM nodes ORDER BY parent, key", error,
                           &ok);
  if (!ok) return false;
  auto& find = statement(findField_,
                         "SELECT 1 FROM fields WHERE parent = ?1 AND name = ?2 AND digest = ?3 AND key = ?4", error,
                         &ok);
  if (!ok) return false;
  int64_t expectedFields = 0;
  bool anyDamaged = false;
  int rc;
  while ((rc = select.step()) == SQLITE_ROW) {
    Value value;
    StoreError damage;
    if (!decodeRow(connection_, select, &value, &damage)) {
      problems->push_back(damage.message);
      anyDamaged = true;
      continue;
    }
    const std::string parent(select.text(0));
    const std::string key(select.text(1));
    if (auto why = keyProblem(key)) problems->push_back("the row " + parent + "/" + key + " has a bad key: " + *why);
    if (parent.empty()) continue;
    forEachIndexedField(value, [&](const std::string& name, const std::string& text) {
      ++expectedFields;
      find.reset().bind(1, parent).bind(2, name).bind(3, textDigest(text)).bind(4, key);
      if (find.step() != SQLITE_ROW) {
        problems->push_back("the query index lacks " + parent + "/" + key + "/" + name);
      }
    });
  }
  if (rc != SQLITE_DONE) {
    if (error) *error = connection_.errorFrom(rc, "read");
    return false;
  }
  auto& count = statement(countFields_, "SELECT count(*) FROM fields", error, &ok);
  if (!ok) return false;
  // A damaged value's index entries cannot be told; its damage is reported already.
  if (!anyDamaged && count.step() == SQLITE_ROW && count.integer(0) != expectedFields) {
    problems->push_back("the query index holds " + std::to_string(count.integer(0)) + " entries where the values have " +
                        std::to_string(expectedFields));
  }
  return true;
}

}  // namespace platform::services
