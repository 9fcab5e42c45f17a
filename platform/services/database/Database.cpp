/*
 * Gives DatabaseReference and DatabaseQuery their behaviour: each builds a DatabaseQuerySpec from
 * its path and filter and hands it, or a write, to the shared Database. Database::read narrows
 * readChecked's result for readers that treat a failed read as an absent node.
 */
#include "platform/services/database/Database.h"

namespace platform::services {

void Database::read(const DatabaseQuerySpec& query, ReadCompletion completion) {
  // Any error result is delivered as nullopt, so this caller cannot tell a failed read from an
  // absent node.
  readChecked(query, [completion = std::move(completion)](Result<std::optional<json::Value>> value) {
    completion(value.ok() ? std::move(value).value() : std::nullopt);
  });
}

DatabaseQuery DatabaseQuery::equalTo(std::string text) const {
  // Works on a copy, so the query this is called on keeps its filter and can be reused.
  DatabaseQuerySpec spec = spec_;
  spec.equalTo = std::move(text);
  return DatabaseQuery(database_, std::move(spec));
}

DatabaseReference DatabaseReference::child(std::string key) const {
  // Copies the reference and extends the copy's path; the receiver is left unchanged.
  DatabaseReference next = *this;
  next.path_.push_back(std::move(key));
  return next;
}

DatabaseQuery DatabaseReference::orderByChild(std::string key) const {
  return DatabaseQuery(database_, DatabaseQuerySpec{path_, std::move(key), std::nullopt});
}

void DatabaseReference::readOnce(ReadCompletion completion) const {
  // An empty orderByChild and no equalTo read the whole node, unfiltered.
  database_->read(DatabaseQuerySpec{path_, {}, std::nullopt}, std::move(completion));
}

void DatabaseReference::updateChildValues(json::Object values, WriteCompletion completion) const {
  database_->updateChildren(path_, std::move(values), std::move(completion));
}

}  // namespace platform::services
