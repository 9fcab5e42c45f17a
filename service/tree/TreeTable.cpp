#include "service/tree/TreeTable.h"

#include <algorithm>
#include <set>

#include "platform/runtime/DebugLog.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeValues.h"
#include "service/pg/PgTransaction.h"

namespace service::tree {

namespace json = platform::json;
using pg::DbResult;
using pg::PgError;
using platform::services::joinPath;
using platform::services::withNodeSet;
using rules::PlannedWrite;

namespace {

constexpr int kShards = 16;
// The same number as the schema's lock in Migrations.cpp: indexes are made under it too.
constexpr const char* kSchemaLock = "727365";

uint64_t fnv1a(std::string_view text, uint64_t hash = 14695981039346656037ull) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string lockKey(std::string_view kind, std::string_view top = {}, std::string_view entry = {}) {
  uint64_t hash = fnv1a(kind);
  hash = fnv1a(top, fnv1a(std::string_view("\0", 1), hash));
  hash = fnv1a(entry, fnv1a(std::string_view("\0", 1), hash));
  return std::to_string(static_cast<int64_t>(hash));
}

int shardOf(std::string_view entry) { return static_cast<int>(fnv1a(entry) % kShards); }

// A field of COPY's text format.
void appendCopyField(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// The stored text of the entry at `path` read back; none (with a log line, and the path added
// to `damaged`) when this program cannot read it.
std::optional<json::Value> parseStored(std::string_view text, const std::string& path, std::vector<std::string>* damaged) {
  auto parsed = json::parse(text);
  if (parsed.ok()) return std::move(parsed.value());
  platform::DebugLog::write("serve: left out a stored entry it cannot read", path, parsed.error());
  if (damaged) damaged->push_back(path);
  return std::nullopt;
}

// Integral doubles at or past these print as integers beyond the 64-bit ranges.
constexpr double kReadableBelow = 18446744073709551616.0;  // 2^64
constexpr double kReadableFrom = -9223372036854775808.0;   // -2^63

std::string jsonText(const json::Value& value) { return json::serialize(value).value_or("null"); }

}  // namespace

DbResult<json::Value> TreeTable::node(std::span<const std::string> path, std::vector<std::string>* damaged) {
  if (path.size() >= 2) {
    auto result = connection_.exec("SELECT (value #> $3::text[])::text FROM tree_entries WHERE top = $1 AND entry = $2",
                                   {path[0], path[1], pg::PgConnection::textArrayParam(path.subspan(2))});
    if (!result.ok()) return result.error();
    if (result.rows() == 0 || result.isNull(0, 0)) return json::Value();
    auto value = parseStored(result.text(0, 0), path[0] + "/" + path[1], damaged);
    if (!value) return json::Value();
    return std::move(*value);
  }
  auto result = path.empty() ? connection_.exec(
                                   "SELECT top, entry, value::text FROM tree_entries "
                                   "ORDER BY top COLLATE \"C\", entry COLLATE \"C\"")
                             : connection_.exec(
                                   "SELECT top, entry, value::text FROM tree_entries WHERE top = $1 "
                                   "ORDER BY entry COLLATE \"C\"",
                                   {path[0]});
  if (!result.ok()) return result.error();
  // Rows come grouped by top; each group is one child of the root.
  json::Object root;
  for (int row = 0; row < result.rows();) {
    const std::string top(result.text(row, 0));
    json::Object children;
    std::optional<json::Value> leaf;
    for (; row < result.rows() && result.text(row, 0) == top; ++row) {
      auto value = parseStored(result.text(row, 2), top + "/" + std::string(result.text(row, 1)), damaged);
      if (!value) continue;
      if (result.text(row, 1).empty()) {
        leaf = std::move(*value);
      } else {
        children.appendUnique(std::string(result.text(row, 1)), std::move(*value));
      }
    }
    if (leaf) {
      root.appendUnique(top, std::move(*leaf));
    } else if (!children.empty()) {
      root.appendUnique(top, json::Value::object(std::move(children)));
    }
  }
  if (path.size() == 1) {
    const json::Value* only = root.find(path[0]);
    return only ? *only : json::Value();
  }
  return root.empty() ? json::Value() : json::Value::object(std::move(root));
}

DbResult<json::Value> TreeTable::childrenWhereEqual(const std::string& top, const std::string& field,
                                                    const json::Value& equalTo, std::vector<std::string>* damaged) {
  // The field is written into the statement (quoted) so that it matches the index's
  // expression; the value stays a parameter.
  auto result = connection_.exec(
      "SELECT entry, value::text FROM tree_entries WHERE top = $1 AND entry <> '' AND "
      "(value -> " +
          connection_.quoteLiteral(field) +
          ") = $2::jsonb "
          "ORDER BY entry COLLATE \"C\"",
      {top, jsonText(equalTo)});
  if (!result.ok()) return result.error();
  json::Object children;
  for (int row = 0; row < result.rows(); ++row) {
    auto value = parseStored(result.text(row, 1), top + "/" + std::string(result.text(row, 0)), damaged);
    if (!value) continue;
    children.appendUnique(std::string(result.text(row, 0)), std::move(*value));
  }
  return children.empty() ? json::Value() : json::Value::object(std::move(children));
}

DbResult<int64_t> TreeTable::version(std::span<const std::string> path) {
  auto result =
      path.empty()
          ? connection_.exec("SELECT coalesce(sum(version), 0) FROM tree_versions")
          : connection_.exec("SELECT coalesce(sum(version), 0) FROM tree_versions WHERE top = $1 OR top = ''", {path[0]});
  if (!result.ok()) return result.error();
  return result.integer(0, 0).value_or(0);
}

DbResult<int64_t> TreeTable::versionOf(std::span<const std::string> tops) {
  auto result = connection_.exec(
      "SELECT coalesce(sum(version), 0) FROM tree_versions WHERE top = ANY($1::text[]) OR top = ''",
      {pg::PgConnection::textArrayParam(tops)});
  if (!result.ok()) return result.error();
  return result.integer(0, 0).value_or(0);
}

std::optional<PgError> TreeTable::lockFor(std::span<const PlannedWrite> writes) {
  bool wholeTree = false;
  std::map<std::string, bool> tops;                        // top → locked whole
  std::map<std::string, std::set<std::string>> entriesOf;  // top → its entries written
  for (const PlannedWrite& write : writes) {
    if (write.path.empty()) {
      wholeTree = true;
      continue;
    }
    bool& whole = tops[write.path[0]];
    whole = whole || write.path.size() == 1;
    if (write.path.size() >= 2) entriesOf[write.path[0]].insert(write.path[1]);
  }
  std::set<std::string> entries;
  for (const auto& [top, names] : entriesOf) {
    bool& whole = tops[top];
    if (names.size() > kMaxEntryLocksPerTop) whole = true;
    if (whole) continue;
    for (const std::string& name : names) entries.insert(lockKey("entry", top, name));
  }
  // Always in the same order (the tree, its tops, their entries), so two transactions cannot
  // wait for each other.
  std::string keys = "{";
  keys += lockKey("tree");
  std::string shared = wholeTree ? "{f" : "{t";
  for (const auto& [top, whole] : tops) {
    keys += ",";
    keys += lockKey("top", top);
    shared += whole ? ",f" : ",t";
  }
  for (const auto& entry : entries) {
    keys += "," + entry;
    shared += ",f";
  }
  auto result = connection_.exec(
      "SELECT CASE WHEN s THEN pg_advisory_xact_lock_shared(k)::text ELSE pg_advisory_xact_lock(k)::text END "
      "FROM unnest($1::bigint[], $2::boolean[]) AS t(k, s)",
      {keys + "}", shared + "}"});
  if (!result.ok()) return result.error();
  return std::nullopt;
}

std::optional<PgError> TreeTable::bump(const std::string& top, int shard) {
  auto result = connection_.exec(
      "INSERT INTO tree_versions (top, shard, version) VALUES ($1, $2::integer, 1) "
      "ON CONFLICT (top, shard) DO UPDATE SET version = tree_versions.version + 1",
      {top, std::to_string(shard)});
  if (!result.ok()) return result.error();
  return std::nullopt;
}

std::optional<PgError> TreeTable::replaceTop(const std::string& top, const json::Value& value) {
  auto removed = connection_.exec("DELETE FROM tree_entries WHERE top = $1", {top});
  if (!removed.ok()) return removed.error();
  if (!value.isNull()) {
    std::string rows;
    auto addRow = [&](std::string_view entry, const json::Value& child) {
      appendCopyField(rows, top);
      rows += '\t';
      appendCopyField(rows, entry);
      rows += '\t';
      appendCopyField(rows, jsonText(child));
      rows += '\n';
    };
    if (const json::Object* children = value.asObject()) {
      for (const auto& [key, child] : *children) addRow(key, child);
    } else {
      addRow("", value);
    }
    auto copied = connection_.copyIn("COPY tree_entries (top, entry, value) FROM STDIN", rows);
    if (!copied.ok()) return copied.error();
  }
  return bump(top, 0);
}

std::optional<PgError> TreeTable::apply(std::span<const PlannedWrite> writes) {
  // Writes inside one entry (channelRequest/ID/status, …/device) are made together: the
  // entry is read once and written once.
  std::map<std::pair<std::string, std::string>, std::vector<const PlannedWrite*>> byEntry;
  std::set<std::pair<std::string, int>> bumps;
  for (const PlannedWrite& write : writes) {
    if (write.path.empty()) {
      auto removed = connection_.exec("DELETE FROM tree_entries");
      if (!removed.ok()) return removed.error();
      if (const json::Object* tops = write.value.asObject()) {
        for (const auto& [top, value] : *tops) {
          if (auto failed = replaceTop(top, value)) return failed;
        }
      }
      bumps.insert({"", 0});
    } else if (write.path.size() == 1) {
      if (auto failed = replaceTop(write.path[0], write.value)) return failed;
    } else {
      byEntry[{write.path[0], write.path[1]}].push_back(&write);
    }
  }
  for (const auto& [key, group] : byEntry) {
    const auto& [top, entry] = key;
    // A plain value where the top's children should be gives way to them.
    auto cleared = connection_.exec("DELETE FROM tree_entries WHERE top = $1 AND entry = ''", {top});
    if (!cleared.ok()) return cleared.error();
    json::Value value;
    if (group.size() == 1 && group[0]->path.size() == 2) {
      value = group[0]->value;
    } else {
      const std::vector<std::string> at{top, entry};
      std::vector<std::string> damaged;
      auto current = node(at, &damaged);
      if (!current.ok()) return current.error();
      if (!damaged.empty()) {
        return PgError{PgError::Kind::failed, "",
                       "the stored entry " + damaged.front() + " cannot be read; delete it first"};
      }
      value = current.value();
      for (const PlannedWrite* write : group) {
        value = withNodeSet(value, std::span(write->path).subspan(2), write->value);
      }
    }
    auto written = value.isNull() ? connection_.exec("DELETE FROM tree_entries WHERE top = $1 AND entry = $2", {top, entry})
                                  : connection_.exec(
                                        "INSERT INTO tree_entries (top, entry, value) VALUES ($1, $2, $3::jsonb) "
                                        "ON CONFLICT (top, entry) DO UPDATE SET value = EXCLUDED.value",
                                        {top, entry, jsonText(value)});
    if (!written.ok()) return written.error();
    bumps.insert({top, shardOf(entry)});
  }
  for (const auto& [top, shard] : bumps) {
    if (auto failed = bump(top, shard)) return failed;
  }
  return std::nullopt;
}

std::optional<PgError> TreeTable::ensureIndexes(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& indexes) {
  pg::PgTransaction transaction(connection_);
  if (auto begun = transaction.begin(); !begun.ok()) return begun.error();
  if (auto locked = connection_.exec("SELECT pg_advisory_xact_lock($1::bigint)", {kSchemaLock}); !locked.ok()) {
    return locked.error();
  }
  for (const auto& [top, fields] : indexes) {
    for (const std::string& field : fields) {
      char name[32];
      std::snprintf(name, sizeof name, "tree_index_%016llx",
                    static_cast<unsigned long long>(fnv1a(field, fnv1a(top + '\0'))));
      auto made = connection_.exec("CREATE INDEX IF NOT EXISTS " + connection_.quoteIdentifier(name) +
                                   " ON tree_entries ((value -> " + connection_.quoteLiteral(field) +
                                   ")) WHERE top = " + connection_.quoteLiteral(top));
      if (!made.ok()) return made.error();
    }
  }
  auto committed = transaction.commit();
  if (!committed.ok()) return committed.error();
  return std::nullopt;
}

json::Value TableTreeSource::nodeAt(std::span<const std::string> path) {
  if (reach_ == Reach::entries && path.size() < 2) {
    if (!failure_)
      failure_ = PgError{PgError::Kind::failed, "", "the rules read /" + joinPath(path) + " whole for a device's write"};
    return json::Value();
  }
  std::vector<std::string> key(path.begin(), path.end());
  if (auto found = read_.find(key); found != read_.end()) return found->second;
  std::vector<std::string> damaged;
  auto value = table_.node(path, &damaged);
  if (!value.ok() || !damaged.empty()) {
    // The rules never judge a tree that is missing entries it holds.
    if (!failure_) {
      failure_ = value.ok() ? PgError{PgError::Kind::failed, "", "the stored entry " + damaged.front() + " cannot be read"}
                            : value.error();
    }
    return json::Value();
  }
  read_.emplace(std::move(key), value.value());
  return value.value();
}

std::optional<std::string> storageProblem(const json::Value& value) {
  static const std::string kNul = "text may not hold the character U+0000";
  switch (value.kind()) {
    case json::Value::Kind::String:
      if (value.asString()->find('\0') != std::string::npos) return kNul;
      return std::nullopt;
    case json::Value::Kind::Double: {
      const double number = *value.exactDouble();
      if (!(number < kReadableBelow && number >= kReadableFrom)) {
        return "the number " + json::serialize(value).value_or("?") +
               " is out of the range this service keeps exactly (-2^63 to 2^64)";
      }
      return std::nullopt;
    }
    case json::Value::Kind::Object:
      for (const auto& [key, child] : *value.asObject()) {
        if (key.find('\0') != std::string::npos) return kNul;
        if (auto problem = storageProblem(child)) return problem;
      }
      return std::nullopt;
    case json::Value::Kind::Array:
      for (const auto& child : *value.asArray()) {
        if (auto problem = storageProblem(child)) return problem;
      }
      return std::nullopt;
    case json::Value::Kind::Null:
    case json::Value::Kind::Bool:
    case json::Value::Kind::Int:
    case json::Value::Kind::UInt: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace service::tree
