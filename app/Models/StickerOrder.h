#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json/JsonValue.h"

namespace wrenfold {

// The kind of custom sticker set a user orders; its stored form is its text value.
enum class CustomStickerPackage { personal, business };

// "personal", "business".
std::string_view packageText(CustomStickerPackage package);
// The package whose text value equals `text` exactly, or none.
std::optional<CustomStickerPackage> packageFromText(std::string_view text);

// A user's order of custom stickers, stored under `stickerOrder` for the operator. A plain
// value.
struct StickerOrder {
  CustomStickerPackage package = CustomStickerPackage::personal;
  std::string stickerName;       // as typed
  std::string telegramUsername;  // as typed; how the operator reaches the user
  std::string description;       // may be empty
  bool photoUpload = false;      // the user will send photos to work from
  std::string device;            // identity of the device that sent it
  double timestamp = 0;          // sending time
  std::string status = "pending";

  bool operator==(const StickerOrder&) const = default;
};

// The database form: exactly "package", "stickerName", "telegramUsername", "description",
// "photoUpload", "device", "timestamp" and "status". None when the time stamp is not finite.
std::optional<platform::json::Value> jsonObject(const StickerOrder& order);

// The order of a stored entry; none unless it is an object with every field of the database
// form, each of its kind (texts, a known package, a boolean, a number).
std::optional<StickerOrder> stickerOrderFromEntry(const platform::json::Value& value);

}  // namespace wrenfold
