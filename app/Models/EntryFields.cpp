/*
 * Reads single fields of database-entry JSON objects. Each helper looks up one key and returns a
 * value only when the field exists and has the requested kind. Callers can therefore gather
 * several optionals and reject a record if any of them is empty.
 */
#include "app/Models/EntryFields.h"

namespace wrenfold::entry {

using platform::json::Object;

std::optional<std::string> text(const Object& object, std::string_view key) {
  const std::string* s = object.findString(key);
  if (!s) return std::nullopt;
  return *s;
}

std::optional<double> number(const Object& object, std::string_view key) {
  const auto* value = object.find(key);
  return value ? value->exactDouble() : std::nullopt;
}

std::optional<int64_t> integer(const Object& object, std::string_view key) {
  const auto* value = object.find(key);
  return value ? value->exactInt64() : std::nullopt;
}

std::optional<std::vector<std::string>> texts(const Object& object, std::string_view key) {
  const auto* value = object.find(key);
  const auto* items = value ? value->asArray() : nullptr;
  if (!items) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    const std::string* s = item.asString();
    // One non-text element rejects the whole list; it is not skipped.
    if (!s) return std::nullopt;
    out.push_back(*s);
  }
  return out;
}

}  // namespace wrenfold::entry
