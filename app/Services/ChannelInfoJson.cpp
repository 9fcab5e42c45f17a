/*
 * Converts a ChannelInfo to a JSON object and back. Writing puts every field under its own name,
 * with null for absent optionals. Reading requires the four non-optional fields with the right
 * types and accepts each optional text as missing, null or a string; any other shape rejects the
 * whole record.
 */
#include "app/Services/ChannelInfoJson.h"

namespace wrenfold {
namespace {

using platform::json::Value;

// A default Value stands for JSON null, so an absent field is written rather than left out.
Value optionalText(const std::optional<std::string>& text) { return text ? Value::string(*text) : Value(); }

// Reads an optional text member into `field`; false when it is present but not text.
bool readOptionalText(const Value& object, const char* key, std::optional<std::string>& field) {
  const Value* member = object.find(key);
  // Missing and null are both accepted and leave the field as it was (none in a fresh record).
  if (!member || member->isNull()) return true;
  const std::string* text = member->asString();
  // A number or object where text belongs rejects the record instead of being coerced.
  if (!text) return false;
  field = *text;
  return true;
}

}  // namespace

Value channelInfoJson(const ChannelInfo& info) {
  platform::json::Object object;
  // appendUnique is given each key once, in the record's field order.
  object.appendUnique("shareLink", Value::string(info.shareLink));
  object.appendUnique("username", Value::string(info.username));
  object.appendUnique("title", optionalText(info.title));
  object.appendUnique("description", optionalText(info.description));
  object.appendUnique("imageUrl", optionalText(info.imageUrl));
  object.appendUnique("members", optionalText(info.members));
  object.appendUnique("isVerified", Value::boolean(info.isVerified));
  object.appendUnique("order", Value::integer(info.order));
  return Value::object(std::move(object));
}

std::optional<ChannelInfo> channelInfoFromJson(const Value& value) {
  const std::string* shareLink = value.findString("shareLink");
  const std::string* username = value.findString("username");
  const Value* verified = value.find("isVerified");
  const Value* order = value.find("order");
  // All required members are checked before anything is copied; e.g. "isVerified": "yes" or an
  // "order" that exactInt64 does not accept both yield none.
  if (!shareLink || !username || !verified || !verified->asBool() || !order || !order->exactInt64()) {
    return std::nullopt;
  }
  ChannelInfo info;
  info.shareLink = *shareLink;
  info.username = *username;
  info.isVerified = *verified->asBool();
  info.order = *order->exactInt64();
  // Evaluation stops at the first optional field of the wrong type, and the partly filled record
  // is dropped.
  if (!readOptionalText(value, "title", info.title) || !readOptionalText(value, "description", info.description) ||
      !readOptionalText(value, "imageUrl", info.imageUrl) || !readOptionalText(value, "members", info.members)) {
    return std::nullopt;
  }
  return info;
}

}  // namespace wrenfold
