/*
 * Implements TreeStore's calls and TreeTransaction on top of TreeRows, which does the row work.
 * Each public call checks its input before taking mutex_. It then calls ready(), so the connection
 * follows whatever file the name now leads to. Its TreeRows calls run inside one SQLite
 * transaction, and rows_->release() comes before the COMMIT or ROLLBACK. Writes go through
 * transaction(), which commits only when the body returned true and no TreeTransaction step
 * recorded an error. A TreeTransaction keeps the first error it meets in error_, and every later
 * step returns without doing anything.
 */
#include "platform/services/database/TreeStore.h"

#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/services/database/TreeRows.h"
#include "platform/services/database/TreeUpdate.h"
#include "platform/services/database/TreeValues.h"

namespace platform::services {

using json::Object;
using json::Value;

namespace {

// "WRNF" in the file header: a file without it is not a tree store of this program.
constexpr int64_t kApplicationId = 0x57524E46;
// Stored as user_version; verifyIdentity refuses a file with any other value as an unknown format
// instead of reading its tables.
constexpr int64_t kFormatVersion = 1;
// Given to sqlite3_busy_timeout: how long a call waits for another process's lock before SQLite
// reports it busy.
constexpr int kBusyTimeoutMs = 15000;

StoreError badInput(std::string message) { return {StoreError::Kind::badInput, std::move(message)}; }

}  // namespace

TreeStore::TreeStore(std::filesystem::path file, Access access) : file_(std::move(file)), access_(access) {}

TreeStore::~TreeStore() {
  rows_.reset();  // statements before their connection
}

bool TreeStore::configure(StoreError* error) {
  sqlite3_busy_timeout(connection_.get(), kBusyTimeoutMs);
  // A write is acknowledged only once it is on disk; the rollback journal keeps every
  // committed value in the database file itself.
  // Pages are read through a memory map (no copy through the kernel); writes still go
  // through the journal and write().
  if (!connection_.exec("PRAGMA synchronous=FULL; PRAGMA cache_size=-16384; PRAGMA mmap_size=1073741824;", error)) {
    return false;
  }
  rows_ = std::make_unique<TreeRows>(connection_);
  return true;
}

// Reads the application id, the format version and how many of the three tables exist in one
// statement, then checks them in that order: a SQLite file with another application id is
// notAStore even if it also lacks the tables, while a file of this program at this version with
// fewer than three tables is damaged.
bool TreeStore::verifyIdentity(StoreError* error) {
  SqliteStatement identity;
  if (!identity.prepare(connection_,
                        "SELECT (SELECT application_id FROM pragma_application_id),"
                        " (SELECT user_version FROM pragma_user_version),"
                        " (SELECT count(*) FROM sqlite_master WHERE name IN ('nodes', 'fields', 'meta'))",
                        error)) {
    return false;
  }
  const int rc = identity.step();
  if (rc != SQLITE_ROW) {
    if (error) *error = connection_.errorFrom(rc, "read");
    return false;
  }
  if (identity.integer(0) != kApplicationId) {
    if (error) *error = {StoreError::Kind::notAStore, file().string() + " is not a store of this program"};
    return false;
  }
  if (identity.integer(1) != kFormatVersion) {
    if (error) {
      *error = {StoreError::Kind::notAStore,
                file().string() + " is a store of an unknown format version " + std::to_string(identity.integer(1))};
    }
    return false;
  }
  if (identity.integer(2) != 3) {
    if (error) *error = {StoreError::Kind::damaged, file().string() + " is damaged: its tables are missing"};
    return false;
  }
  return true;
}

bool TreeStore::initialiseSchema(StoreError* error) {
  const std::string sql = std::string("PRAGMA application_id=") + std::to_string(kApplicationId) +
                          "; PRAGMA user_version=" + std::to_string(kFormatVersion) + ";" + TreeRows::kSchema;
  return connection_.exec(sql.c_str(), error);
}

// The store is marked connected only after it is fully built; on any failure the error is dropped
// and null is returned, and ready() never reopens it because its file_ is ":memory:".
std::unique_ptr<TreeStore> TreeStore::inMemory(const Value& initial) {
  std::unique_ptr<TreeStore> store(new TreeStore(":memory:", Access::write));
  StoreError error;
  if (!store->connection_.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error) ||
      !store->configure(&error) || !store->initialiseSchema(&error) ||
      !store->rows_->write(NodeWrite{{}, storedForm(initial)}, &error)) {
    return nullptr;
  }
  store->connected_ = true;
  return store;
}

std::optional<Value> TreeStore::read(std::span<const std::string> path, StoreError* error) {
  return readWithVersion(path, {}, nullptr, error);
}

std::optional<Value> TreeStore::readWithVersion(std::span<const std::string> path, std::span<const std::string> tops,
                                                int64_t* version, StoreError* error) {
  // Paths are checked before the lock and before ready(), so a bad path never waits for another
  // call and never reopens the file.
  if (auto why = pathProblem(path)) {
    if (error) *error = badInput(*why);
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  if (!ready(error)) return std::nullopt;
  // One read transaction, so that a node spread over several rows is read as of one moment.
  if (!connection_.exec("BEGIN", error)) return std::nullopt;
  // The version first: what is read next is never older than it.
  std::optional<Value> value;
  // With a version wanted that cannot be read, the node is not read either: none is returned with
  // the version's error.
  if (!version || rows_->version(tops, version, error)) value = rows_->read(path, error);
  // Statements are reset before COMMIT so that the read transaction can end; the COMMIT's own
  // result is not passed on.
  rows_->release();
  connection_.exec("COMMIT", nullptr);
  return value;
}

std::optional<Value> TreeStore::query(std::span<const std::string> path, const std::string& field,
                                      std::string_view text, StoreError* error) {
  if (auto why = pathProblem(path)) {
    if (error) *error = badInput(*why);
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  if (!ready(error)) return std::nullopt;
  if (!connection_.exec("BEGIN", error)) return std::nullopt;
  auto value = rows_->query(path, field, text, error);
  rows_->release();
  connection_.exec("COMMIT", nullptr);
  return value;
}

bool TreeStore::forEachChild(std::span<const std::string> path,
                             const std::function<void(const std::string& key, const Value& child)>& visit,
                             StoreError* error) {
  if (auto why = pathProblem(path)) {
    if (error) *error = badInput(*why);
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!ready(error)) return false;
  if (!connection_.exec("BEGIN", error)) return false;
  // visit runs with mutex_ held and the transaction open, so a store call from inside it would
  // lock mutex_ again on the same thread.
  const bool ok = rows_->forEachChild(path, visit, error);
  rows_->release();
  connection_.exec("COMMIT", nullptr);
  return ok;
}

bool TreeStore::update(std::span<const std::string> path, const Object& values, StoreError* error) {
  // The update is planned into NodeWrites before anything is locked, so a malformed object costs
  // no transaction; the writes run in order, and the first failing one stops the rest and rolls
  // all of them back.
  const auto writes = planUpdate(path, values);
  if (!writes.ok()) {
    if (error) *error = badInput(writes.error());
    return false;
  }
  return transaction(
      [&](TreeTransaction& tx) {
        for (const NodeWrite& write : writes.value()) {
          if (!tx.failed() && !tx.rows_.write(write, &tx.error_)) return false;
        }
        return true;
      },
      error);
}

bool TreeStore::set(std::span<const std::string> path, const Value& value, StoreError* error) {
  return transaction(
      [&](TreeTransaction& tx) {
        tx.set(path, value);
        return true;
      },
      error);
}

bool TreeStore::transaction(const std::function<bool(TreeTransaction& tx)>& body, StoreError* error) {
  std::lock_guard lock(mutex_);
  // The write lock is taken at once (waiting up to the busy timeout), so that what the body
  // reads cannot change before it writes.
  if (!beginWrite(error)) return false;
  TreeTransaction tx(*rows_);
  const bool commit = body(tx);
  rows_->release();
  // A body that returns false without a failed step is rolled back, and the call still returns
  // true; only a failed step makes it return false, with that step's error.
  if (tx.failed() || !commit) {
    connection_.exec("ROLLBACK", nullptr);
    if (tx.failed() && error) *error = tx.error_;
    return !tx.failed();
  }
  // COMMIT's result code is mapped by errorFrom into the returned error, and the ROLLBACK that
  // follows a failure leaves no transaction open for the next call.
  const int rc = sqlite3_exec(connection_.get(), "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = connection_.errorFrom(rc, "write");
    connection_.exec("ROLLBACK", nullptr);
    return false;
  }
  return true;
}

std::optional<Value> TreeTransaction::read(std::span<const std::string> path) {
  // Once a step has failed, every later step returns at once, so error_ keeps the first failure.
  if (failed()) return std::nullopt;
  if (auto why = pathProblem(path)) {
    error_ = {StoreError::Kind::badInput, *why};
    return std::nullopt;
  }
  return rows_.read(path, &error_);
}

std::optional<Value> TreeTransaction::query(std::span<const std::string> path, const std::string& field,
                                            std::string_view text) {
  if (failed()) return std::nullopt;
  if (auto why = pathProblem(path)) {
    error_ = {StoreError::Kind::badInput, *why};
    return std::nullopt;
  }
  return rows_.query(path, field, text, &error_);
}

void TreeTransaction::update(std::span<const std::string> path, const Object& values) {
  if (failed()) return;
  // Writes made before a failing one stay in the transaction until transaction() rolls it back
  // because error_ is set.
  const auto writes = planUpdate(path, values);
  if (!writes.ok()) {
    error_ = {StoreError::Kind::badInput, writes.error()};
    return;
  }
  for (const NodeWrite& write : writes.value()) {
    if (!rows_.write(write, &error_)) return;
  }
}

void TreeTransaction::set(std::span<const std::string> path, const Value& value) {
  if (failed()) return;
  if (auto why = pathProblem(path)) {
    error_ = {StoreError::Kind::badInput, *why};
    return;
  }
  // valueProblem is given the depth of path, and the message names the place where the value was
  // to go.
  if (auto why = valueProblem(value, path.size())) {
    error_ = {StoreError::Kind::badInput, *why + " at " + platform::quoted(joinPath(path))};
    return;
  }
  // Only an empty path is limited here: a string or number as the whole tree is refused, while
  // null, an object or an array passes.
  if (path.empty() && !value.isNull() && !value.asObject() && !value.asArray()) {
    error_ = {StoreError::Kind::badInput, "the root of the tree can only be an object"};
    return;
  }
  rows_.write(NodeWrite{std::vector<std::string>(path.begin(), path.end()), storedForm(value)}, &error_);
}

int64_t TreeTransaction::version(std::span<const std::string> tops) {
  int64_t version = 0;
  // On failure 0 is returned and error_ holds the reason; failed() tells this apart from a real
  // count.
  if (failed() || !rows_.version(tops, &version, &error_)) return 0;
  return version;
}

std::vector<DamagedEntry> TreeTransaction::damagedIn(const std::string& top) {
  std::vector<DamagedEntry> damaged;
  if (failed()) return damaged;
  // top is one key, not a path, so keyProblem checks it before any row is read.
  if (auto why = keyProblem(top)) {
    error_ = {StoreError::Kind::badInput, *why};
    return damaged;
  }
  rows_.damagedIn(top, &damaged, &error_);
  return damaged;
}

void TreeTransaction::discard(const std::string& top) {
  if (failed()) return;
  if (auto why = keyProblem(top)) {
    error_ = {StoreError::Kind::badInput, *why};
    return;
  }
  rows_.discard(top, &error_);
}

}  // namespace platform::services
