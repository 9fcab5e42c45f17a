/*
 * Converts custom sticker orders to and from their database object. packageText and
 * packageFromText map the package kind to its stored text. jsonObject writes all eight fields.
 * stickerOrderFromEntry reads each field back with the entry helpers and yields an order only when
 * every field is present and of its kind.
 */
#include "app/Models/StickerOrder.h"

#include <cmath>

#include "app/Models/EntryFields.h"

namespace wrenfold {

using platform::json::Object;
using platform::json::Value;

std::string_view packageText(CustomStickerPackage package) {
  // Any value other than business, including one outside the enum, is stored as "personal".
  return package == CustomStickerPackage::business ? "business" : "personal";
}

std::optional<CustomStickerPackage> packageFromText(std::string_view text) {
  // Matching goes through packageText, so "Business" or "" matches no package and gives nullopt.
  for (auto package : {CustomStickerPackage::personal, CustomStickerPackage::business}) {
    if (packageText(package) == text) return package;
  }
  return std::nullopt;
}

std::optional<Value> jsonObject(const StickerOrder& order) {
  // A NaN or infinite time stamp is refused before the object is built. The other fields are
  // stored as they stand, with no length or content checks.
  if (!std::isfinite(order.timestamp)) return std::nullopt;
  return Value::object(Object{
      {"package", Value::string(std::string(packageText(order.package)))},
      {"stickerName", Value::string(order.stickerName)},
      {"telegramUsername", Value::string(order.telegramUsername)},
      {"description", Value::string(order.description)},
      {"photoUpload", Value::boolean(order.photoUpload)},
      {"device", Value::string(order.device)},
      {"timestamp", Value::number(order.timestamp)},
      {"status", Value::string(order.status)},
  });
}

std::optional<StickerOrder> stickerOrderFromEntry(const Value& value) {
  const Object* object = value.asObject();
  if (!object) return std::nullopt;
  const auto packageValue = entry::text(*object, "package");
  // An unknown package text is treated like a missing one and rejects the entry below.
  const auto package = packageValue ? packageFromText(*packageValue) : std::nullopt;
  auto stickerName = entry::text(*object, "stickerName");
  auto telegramUsername = entry::text(*object, "telegramUsername");
  auto description = entry::text(*object, "description");
  const Value* photoUploadValue = object->find("photoUpload");
  // Holds a value only when the member exists and asBool reads it as a boolean; the text "true"
  // does not count.
  const auto photoUpload = photoUploadValue ? photoUploadValue->asBool() : std::nullopt;
  auto device = entry::text(*object, "device");
  const auto timestamp = entry::number(*object, "timestamp");
  // Unlike package, status is free text here, so any text value is accepted.
  auto status = entry::text(*object, "status");
  if (!package || !stickerName || !telegramUsername || !description || !photoUpload || !device || !timestamp ||
      !status) {
    return std::nullopt;
  }
  return StickerOrder{*package,       std::move(*stickerName), std::move(*telegramUsername),
                      std::move(*description), *photoUpload, std::move(*device), *timestamp, std::move(*status)};
}

}  // namespace wrenfold
