/*
 * Turns the database's `stickers` node into sticker packs ready to show. packsFromValue checks the
 * top-level shape, packFrom builds each pack and stickerFrom builds each sticker, and a malformed
 * pack is dropped rather than failing the whole value. fetchPackages reads the node once, runs
 * that parsing on the result and replaces `packages` only when it succeeds. shared() makes one
 * instance over the database service on first call and never deletes it.
 */
#include "app/Network/StickerManager.h"

#include <algorithm>

#include "app/Models/EntryFields.h"
#include "platform/services/ServiceSet.h"

namespace wrenfold {
namespace {

using platform::json::Object;
using platform::json::Value;

// A sticker object: only text values, with uuid, emoji and url; fileId optional. A sticker
// without one of the three required texts cannot be shown, so its pack is skipped.
std::optional<Sticker> stickerFrom(const Value& value) {
  const Object* object = value.asObject();
  if (!object) return std::nullopt;
  // Every member is checked before any field is read, so a sticker with a fileId, or any other
  // member, that is not text is rejected as well.
  for (const auto& member : *object) {
    if (!member.second.asString()) return std::nullopt;
  }
  auto uuid = entry::text(*object, "uuid");
  auto emoji = entry::text(*object, "emoji");
  auto url = entry::text(*object, "url");
  if (!uuid || !emoji || !url) return std::nullopt;
  return Sticker{std::move(*uuid), std::move(*emoji), std::move(*url),
                 entry::text(*object, "fileId").value_or(std::string())};
}

std::optional<StickerPack> packFrom(const Object& object) {
  const Value* stickerValue = object.find("stickers");
  const auto* items = stickerValue ? stickerValue->asArray() : nullptr;
  auto title = entry::text(object, "title");
  auto uuid = entry::text(object, "uuid");
  auto username = entry::text(object, "username");
  auto order = entry::integer(object, "order");
  auto timestamp = entry::number(object, "timestamp");
  // Any of the six fields missing or of the wrong type drops the pack; an empty `stickers` array
  // still gives a pack with no stickers.
  if (!items || !title || !uuid || !username || !order || !timestamp) return std::nullopt;
  std::vector<Sticker> stickers;
  stickers.reserve(items->size());
  for (const Value& item : *items) {
    auto sticker = stickerFrom(item);
    // A single bad sticker discards the whole pack, including the stickers already built.
    if (!sticker) return std::nullopt;
    stickers.push_back(std::move(*sticker));
  }
  return StickerPack{std::move(*username), std::move(*uuid), std::move(*title), std::move(stickers), *timestamp,
                     *order};
}

}  // namespace

StickerManager& StickerManager::shared() {
  // Held by a pointer that is never deleted, so the instance is never destroyed.
  static StickerManager* manager =
      new StickerManager(platform::services::DatabaseReference(
          platform::services::requireService(platform::services::services().database, "database")));
  return *manager;
}

std::optional<std::vector<StickerPack>> StickerManager::packsFromValue(const std::optional<Value>& value) {
  const Object* object = value ? value->asObject() : nullptr;
  if (!object) return std::nullopt;
  // A member that is not an object fails the whole value; an object member that is a malformed
  // pack is only skipped in the next loop.
  for (const auto& member : *object) {
    if (!member.second.asObject()) return std::nullopt;
  }
  std::vector<StickerPack> packs;
  for (const auto& member : *object) {
    if (auto pack = packFrom(*member.second.asObject())) packs.push_back(std::move(*pack));
  }
  // The sort is stable, so packs with equal order keep the object's iteration order: orders 2, 1,
  // 2 become 1, 2, 2 with the two 2s as they came.
  std::stable_sort(packs.begin(), packs.end(),
                   [](const StickerPack& a, const StickerPack& b) { return a.order < b.order; });
  return packs;
}

void StickerManager::fetchPackages(std::function<void(std::optional<LocalError>)> completion) {
  // The order that reaches `packages` is set by the sort on `order` in packsFromValue.
  ref.child("stickers").orderByChild("timestamp").readOnce(
      // `this` outlives the read (see the class comment), and the completion must run exactly once.
      [this, completion = std::move(completion)](std::optional<Value> value) {
        auto packs = packsFromValue(value);
        if (!packs) {
          // On failure `packages` keeps what it held before.
          completion(LocalError::general);
          return;
        }
        packages = std::move(*packs);
        completion(std::nullopt);
      });
}

}  // namespace wrenfold
