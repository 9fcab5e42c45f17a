#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Result.h"
#include "platform/services/ServiceError.h"

namespace platform::services {

// What one read asks for: the node at `path`, and optionally only those of its children whose
// child `orderByChild` is a string equal to `equalTo`.
struct DatabaseQuerySpec {
  std::vector<std::string> path;
  std::string orderByChild;
  std::optional<std::string> equalTo;
};

// Delivers the whole current value, or none for an absent node or an empty result.
using ReadCompletion = std::function<void(std::optional<json::Value> value)>;
// Delivers what ReadCompletion does, or why the read could not be made (an Error of kind
// Unavailable: the service refused or did not answer in time, the store failed). An absent node
// is a value (none), never a failure.
using CheckedReadCompletion = std::function<void(Result<std::optional<json::Value>> value)>;
using WriteCompletion = std::function<void(std::optional<ServiceError> error)>;

// A realtime JSON tree database. Every completion is delivered exactly once, on the main queue,
// never inside the call. Values delivered hold objects, arrays, strings, numbers and booleans,
// never null.
class Database {
 public:
  virtual ~Database() = default;
  // Reads the query; a read that could not be made delivers its failure.
  virtual void readChecked(const DatabaseQuerySpec& query, CheckedReadCompletion completion) = 0;
  // The same read, a failure delivering none (as an absent node): for readers to whom a
  // failed read is an empty one.
  void read(const DatabaseQuerySpec& query, ReadCompletion completion);
  // Writes each top-level key of `values` under the node at `path`, leaving its other
  // children untouched; a null value removes that child.
  virtual void updateChildren(const std::vector<std::string>& path, json::Object values, WriteCompletion completion) = 0;
};

class DatabaseQuery {
 public:
  DatabaseQuery(std::shared_ptr<Database> database, DatabaseQuerySpec spec)
      : database_(std::move(database)), spec_(std::move(spec)) {}

  // Only the children whose ordering child equals `text` exactly.
  DatabaseQuery equalTo(std::string text) const;
  void readOnce(ReadCompletion completion) const { database_->read(spec_, std::move(completion)); }
  void readOnceChecked(CheckedReadCompletion completion) const { database_->readChecked(spec_, std::move(completion)); }
  const DatabaseQuerySpec& spec() const { return spec_; }

 private:
  std::shared_ptr<Database> database_;
  DatabaseQuerySpec spec_;
};

// A location in the database tree. Cheap to copy.
class DatabaseReference {
 public:
  DatabaseReference() = default;
  // The root of `database`.
  explicit DatabaseReference(std::shared_ptr<Database> database) : database_(std::move(database)) {}

  DatabaseReference child(std::string key) const;
  DatabaseQuery orderByChild(std::string key) const;
  void readOnce(ReadCompletion completion) const;
  void updateChildValues(json::Object values, WriteCompletion completion) const;

  const std::vector<std::string>& path() const { return path_; }
  bool isValid() const { return database_ != nullptr; }

 private:
  std::shared_ptr<Database> database_;
  std::vector<std::string> path_;
};

}  // namespace platform::services
