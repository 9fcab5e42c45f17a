#pragma once

#include <optional>

#include "app/Services/ChannelInfo.h"
#include "platform/json/JsonValue.h"

namespace wrenfold {

// A ChannelInfo as a JSON object keyed by the record's field names, in the record's order; an
// absent field is null.
platform::json::Value channelInfoJson(const ChannelInfo& info);

// The record from such an object; none when `value` is not one (a missing or mistyped
// "shareLink", "username", "isVerified" or "order", an optional field that is neither text
// nor null).
std::optional<ChannelInfo> channelInfoFromJson(const platform::json::Value& value);

}  // namespace wrenfold
