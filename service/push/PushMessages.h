#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Result.h"
#include "service/pg/DbResult.h"
#include "service/pg/PgConnection.h"

namespace service::push {

// The PostgreSQL channel on which a sent push is announced to every service process.
inline constexpr const char* kPushChannel = "wrenfold_push";

// A topic's name: 1 to kMaxTopicBytes letters, digits and -_.~%.
inline constexpr size_t kMaxTopicBytes = 900;
bool isTopicName(std::string_view topic);

// A push as the operator sends it: to `topic`, with a title, a body and data (texts by name).
struct PushMessage {
  std::string topic;
  std::string title;
  std::string body;
  platform::json::Object data;
};

// The message of a send request's body {"topic", "title", "body", "data"?}; fails as Invalid,
// saying why, when it is not one (a topic of letters, digits and -_.~%, up to 900 bytes; texts
// up to 4 KiB together; data values are texts).
platform::Result<PushMessage> pushMessageFromJson(const platform::json::Value& value);

// Keeps `message` and announces it (NOTIFY, on commit) to every process; its id.
pg::DbResult<int64_t> sendPush(pg::PgConnection& connection, const PushMessage& message);

// The text of the server-sent event that carries push `id` with its stored message (event
// "push", data {"title", "body", "data"} with "gcm.message_id" among the data).
std::string pushEvent(int64_t id, const platform::json::Value& storedMessage);

}  // namespace service::push
