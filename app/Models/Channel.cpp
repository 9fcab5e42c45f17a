/*
 * Turns one entry under `channels` into a Channel record: it reads seven required fields and takes
 * the id from the entry's key, never from the stored value.
 */
#include "app/Models/Channel.h"

#include "app/Models/EntryFields.h"

namespace wrenfold {

std::optional<Channel> channelFromEntry(const std::string& key, const platform::json::Value& value) {
  const auto* object = value.asObject();
  if (!object) return std::nullopt;
  auto username = entry::text(*object, "username");
  auto categoryId = entry::text(*object, "categoryId");
  auto origin = entry::text(*object, "origin");
  auto shareLink = entry::text(*object, "shareLink");
  auto terms = entry::texts(*object, "terms");
  auto timestamp = entry::number(*object, "timestamp");
  auto order = entry::integer(*object, "order");
  // An entry that lacks any one of the seven fields, even only terms, gives none, and the whole
  // record is dropped.
  if (!username || !categoryId || !origin || !shareLink || !terms || !timestamp || !order) return std::nullopt;
  // The values are listed in the struct's declaration order (id, categoryId, terms, username,
  // shareLink, origin), not in the order they were read, because aggregate initialization is
  // positional.
  return Channel{key,
                 std::move(*categoryId),
                 std::move(*terms),
                 std::move(*username),
                 std::move(*shareLink),
                 std::move(*origin),
                 *timestamp,
                 *order};
}

}  // namespace wrenfold
