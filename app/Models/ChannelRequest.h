#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/Models/Channel.h"
#include "platform/json/JsonValue.h"

namespace wrenfold {

// A user's proposal of a channel, waiting for a moderator. A plain value.
struct ChannelRequest {
  // The moderation state; its stored form is its text value.
  enum class Status { pending, approved, rejected };

  Channel channel;     // the proposed channel; its id is the request's key
  std::string device;  // identity of the device that sent it
  Status status = Status::pending;
  double timestamp = 0;  // sending time; lists show the newest first

  bool operator==(const ChannelRequest&) const = default;
};

// "pending", "approved", "rejected".
std::string_view statusText(ChannelRequest::Status status);
// The status whose text value equals `text` exactly (case counts), or none.
std::optional<ChannelRequest::Status> statusFromText(std::string_view text);

// The request of the entry `key` → `value`; none when `value` is not an object or lacks
// "device" (a text), "timestamp" (a number), "status" (a status text) or "channel" (an object
// with the seven channel fields). The channel takes `key` as its id.
std::optional<ChannelRequest> requestFromEntry(const std::string& key, const platform::json::Value& value);

// The JSON object form written to the database: exactly "channel" (with "id", "categoryId",
// "terms", "username", "shareLink", "origin", "timestamp", "order"), "device", "status" and
// "timestamp", made by encoding the record as JSON text and parsing it back. None when a time
// stamp is not a finite number.
std::optional<platform::json::Value> jsonObject(const ChannelRequest& request);

}  // namespace wrenfold
