#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"

namespace wrenfold {

// One listed Telegram channel. A plain value.
struct Channel {
  std::string id;  // key of the entry under `channels`; for a request's channel, the request's key
  std::string categoryId;
  std::vector<std::string> terms;  // search words, kept with their case
  std::string username;
  std::string shareLink;  // address of the channel's web preview page
  std::string origin;     // who created the entry; "user" for proposals
  double timestamp = 0;
  int64_t order = 0;  // smaller first

  bool operator==(const Channel&) const = default;
};

// The channel of the entry `key` → `value`; none when `value` is not an object or lacks one of
// "username", "categoryId", "origin", "shareLink" (texts), "terms" (a list of texts),
// "timestamp" (a number) or "order" (an integer). A stored "id" is never read.
std::optional<Channel> channelFromEntry(const std::string& key, const platform::json::Value& value);

}  // namespace wrenfold
