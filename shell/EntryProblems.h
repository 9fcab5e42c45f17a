#pragma once

#include <optional>
#include <string>

#include "platform/json/JsonValue.h"

namespace shell {

// Why a stored entry (in read form) is not the record its node holds, in words for the
// operator: every field that is missing or of another kind, by name ("status is not one of
// pending, approved, rejected; channel.order is not a whole number"). None when the
// application reads the entry as that record. The entry's own texts never appear in the
// answer. Bounded by the record's fields, whatever the entry holds.

// As a channel request (an entry of `channelRequest`).
std::optional<std::string> requestProblem(const std::string& key, const platform::json::Value& entry);

// As a custom sticker order (an entry of `stickerOrder`).
std::optional<std::string> stickerOrderProblem(const platform::json::Value& entry);

}  // namespace shell
