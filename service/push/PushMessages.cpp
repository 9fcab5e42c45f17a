#include "service/push/PushMessages.h"

#include "service/pg/PgTransaction.h"

namespace service::push {

namespace json = platform::json;

namespace {
constexpr size_t kMaxPayloadBytes = 4096;
}  // namespace

bool isTopicName(std::string_view topic) {
  if (topic.empty() || topic.size() > kMaxTopicBytes) return false;
  for (char c : topic) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                    c == '.' || c == '~' || c == '%';
    if (!ok) return false;
  }
  return true;
}

platform::Result<PushMessage> pushMessageFromJson(const json::Value& value) {
  const auto fail = [](const char* why) { return platform::invalid(why); };
  if (!value.asObject()) return fail("a push is a JSON object {\"topic\", \"title\", \"body\", \"data\"}");
  PushMessage message;
  const std::string* topic = value.findString("topic");
  if (!topic || !isTopicName(*topic)) return fail("\"topic\" must be a topic name (letters, digits and -_.~%)");
  message.topic = *topic;
  const std::string* title = value.findString("title");
  const std::string* body = value.findString("body");
  if (!title || !body) return fail("\"title\" and \"body\" must be texts");
  message.title = *title;
  message.body = *body;
  size_t bytes = title->size() + body->size();
  if (const json::Value* data = value.find("data"); data && !data->isNull()) {
    const json::Object* members = data->asObject();
    if (!members) return fail("\"data\" must be an object of texts");
    for (const auto& [key, item] : *members) {
      if (!item.asString()) return fail("\"data\" must be an object of texts");
      bytes += key.size() + item.asString()->size();
      message.data.set(key, item);
    }
  }
  for (const auto& [key, member] : *value.asObject()) {
    if (key != "topic" && key != "title" && key != "body" && key != "data") return fail("a push has no such member");
  }
  if (bytes > kMaxPayloadBytes) return fail("a push carries at most 4 KiB of text");
  return message;
}

pg::DbResult<int64_t> sendPush(pg::PgConnection& connection, const PushMessage& message) {
  const json::Value stored = json::Value::object({
      {"title", json::Value::string(message.title)},
      {"body", json::Value::string(message.body)},
      {"data", json::Value::object(message.data)},
  });
  pg::PgTransaction transaction(connection);
  if (auto begun = transaction.begin(); !begun.ok()) return begun.error();
  auto kept = connection.exec(
      "WITH sent AS (INSERT INTO pushes (topic, message) VALUES ($1, $2::jsonb) RETURNING id) "
      "SELECT id, pg_notify($3, id::text) FROM sent",
      {message.topic, json::serialize(stored).value_or("{}"), kPushChannel});
  if (!kept.ok()) return kept.error();
  const auto id = kept.integer(0, 0);
  if (auto committed = transaction.commit(); !committed.ok()) return committed.error();
  return id.value_or(0);
}

std::string pushEvent(int64_t id, const json::Value& storedMessage) {
  json::Object data;
  if (const json::Value* items = storedMessage.find("data"); items && items->asObject()) data = *items->asObject();
  data.set("gcm.message_id", json::Value::string(std::to_string(id)));
  const std::string* title = storedMessage.findString("title");
  const std::string* body = storedMessage.findString("body");
  const json::Value payload = json::Value::object({
      {"title", json::Value::string(title ? *title : "")},
      {"body", json::Value::string(body ? *body : "")},
      {"data", json::Value::object(std::move(data))},
  });
  // JSON text has no line breaks, so it fits one data: line.
  return "id: " + std::to_string(id) + "\nevent: push\ndata: " + json::serialize(payload).value_or("{}") + "\n\n";
}

}  // namespace service::push
