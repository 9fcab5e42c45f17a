/*
 * Converts channel requests between database entries and in-memory values. statusText and
 * statusFromText map the moderation state to and from its stored text. requestFromEntry reads the
 * entry's fields through the entry helpers and channelFromEntry. jsonObject builds the stored
 * object and passes it through JSON text. statusFromText searches through statusText, so the two
 * directions cannot disagree.
 */
#include "app/Models/ChannelRequest.h"

#include "app/Models/EntryFields.h"

namespace wrenfold {

using platform::json::Array;
using platform::json::Object;
using platform::json::Value;

std::string_view statusText(ChannelRequest::Status status) {
  switch (status) {
    case ChannelRequest::Status::pending: return "pending";
    case ChannelRequest::Status::approved: return "approved";
    case ChannelRequest::Status::rejected: return "rejected";
  }
  // Reached only for a value outside the three enumerators, which then reads as pending.
  return "pending";
}

std::optional<ChannelRequest::Status> statusFromText(std::string_view text) {
  // Each status is tried in turn against its own text, so "Approved" or " approved" matches none
  // and gives nullopt.
  for (auto status : {ChannelRequest::Status::pending, ChannelRequest::Status::approved,
                      ChannelRequest::Status::rejected}) {
    if (statusText(status) == text) return status;
  }
  return std::nullopt;
}

std::optional<ChannelRequest> requestFromEntry(const std::string& key, const Value& value) {
  const auto* object = value.asObject();
  if (!object) return std::nullopt;
  auto device = entry::text(*object, "device");
  auto timestamp = entry::number(*object, "timestamp");
  auto statusValue = entry::text(*object, "status");
  // A missing status and an unknown status text both leave this empty, and either one rejects the
  // entry below.
  auto status = statusValue ? statusFromText(*statusValue) : std::nullopt;
  const Value* channelValue = object->find("channel");
  // The channel takes the entry's key as its id, so the key and the channel id always agree.
  auto channel = channelValue ? channelFromEntry(key, *channelValue) : std::nullopt;
  // Any missing or wrongly kinded field rejects the whole entry; a partial request is never
  // returned.
  if (!device || !timestamp || !status || !channel) return std::nullopt;
  return ChannelRequest{std::move(*channel), std::move(*device), *status, *timestamp};
}

std::optional<Value> jsonObject(const ChannelRequest& request) {
  const Channel& channel = request.channel;
  Array terms;
  terms.reserve(channel.terms.size());
  for (const auto& term : channel.terms) terms.push_back(Value::string(term));
  const Value record = Value::object(Object{
      {"channel", Value::object(Object{
                      {"id", Value::string(channel.id)},
                      {"categoryId", Value::string(channel.categoryId)},
                      {"terms", Value::array(std::move(terms))},
                      {"username", Value::string(channel.username)},
                      {"shareLink", Value::string(channel.shareLink)},
                      {"origin", Value::string(channel.origin)},
                      {"timestamp", Value::number(channel.timestamp)},
                      {"order", Value::integer(channel.order)},
                  })},
      {"device", Value::string(request.device)},
      {"status", Value::string(std::string(statusText(request.status)))},
      {"timestamp", Value::number(request.timestamp)},
  });
  // The record is turned into text and parsed back, so the result has exactly the form a read of
  // that text gives. If either step fails, for example on a NaN or infinite time stamp that JSON
  // text cannot hold, the result is none.
  const auto text = platform::json::serialize(record);
  if (!text) return std::nullopt;
  auto parsed = platform::json::parse(*text);
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed.value());
}

}  // namespace wrenfold
