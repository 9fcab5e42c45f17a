/*
 * Turns one entry under `categories` into a Category, requiring all five fields and taking the id
 * from the key.
 */
#include "app/Models/Category.h"

#include "app/Models/EntryFields.h"

namespace wrenfold {

std::optional<Category> categoryFromEntry(const std::string& key, const platform::json::Value& value) {
  const auto* object = value.asObject();
  if (!object) return std::nullopt;
  auto title = entry::text(*object, "title");
  auto icon = entry::text(*object, "icon");
  auto subtitle = entry::text(*object, "subtitle");
  auto timestamp = entry::number(*object, "timestamp");
  auto order = entry::integer(*object, "order");
  // One missing or wrongly typed field drops the whole entry, since no field gets a default. The
  // entry's key becomes the id.
  if (!title || !icon || !subtitle || !timestamp || !order) return std::nullopt;
  return Category{key, std::move(*title), std::move(*subtitle), std::move(*icon), *timestamp, *order};
}

}  // namespace wrenfold
