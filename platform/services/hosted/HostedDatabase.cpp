#include "platform/services/hosted/HostedDatabase.h"

#include "platform/runtime/DebugLog.h"
#include "platform/services/hosted/AuthorizedCall.h"

namespace platform::services {
namespace {

std::string joined(const std::vector<std::string>& path) {
  std::string text = "/";
  for (size_t i = 0; i < path.size(); ++i) text += (i ? "/" : "") + path[i];
  return text;
}

}  // namespace

std::optional<json::Value> withoutNulls(const json::Value& value) {
  if (value.isNull()) return std::nullopt;
  if (const json::Object* object = value.asObject()) {
    json::Object kept;
    kept.reserve(object->size());
    for (const auto& [key, member] : *object) {
      if (auto clean = withoutNulls(member)) kept.appendUnique(key, std::move(*clean));
    }
    if (kept.empty()) return std::nullopt;
    return json::Value::object(std::move(kept));
  }
  if (const json::Array* array = value.asArray()) {
    json::Array items;
    items.reserve(array->size());
    bool holes = false;
    for (const json::Value& item : *array) {
      auto clean = withoutNulls(item);
      holes = holes || !clean;
      items.push_back(clean ? std::move(*clean) : json::Value());
    }
    if (!holes) return json::Value::array(std::move(items));
    json::Object byPosition;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i].isNull()) byPosition.appendUnique(std::to_string(i), items[i]);
    }
    if (byPosition.empty()) return std::nullopt;
    return json::Value::object(std::move(byPosition));
  }
  return value;
}

void HostedDatabase::readChecked(const DatabaseQuerySpec& query, CheckedReadCompletion completion) {
  const HostedSettings& settings = session_->settings();
  sendAuthorized(
      session_,
      [settings, query](const std::string& token) {
        const std::optional<json::Value> bound =
            query.equalTo ? std::optional(json::Value::string(*query.equalTo)) : std::nullopt;
        return rest::read(settings, query.path, query.orderByChild, bound ? &*bound : nullptr, token);
      },
      [path = query.path, completion = std::move(completion)](HttpAnswer answer) {
        if (!answer.ok()) {
          DebugLog::write("Hosted read failed:", joined(path), answer.describe());
          completion(unavailable(answer.describe()));
          return;
        }
        auto parsed = json::parse(answer.body);
        if (!parsed.ok()) {
          DebugLog::write("Hosted read failed:", joined(path), "the answer is no JSON: " + parsed.error());
          completion(unavailable("the answer is no JSON: " + parsed.error()));
          return;
        }
        completion(withoutNulls(parsed.value()));
      });
}

void HostedDatabase::updateChildren(const std::vector<std::string>& path, json::Object values, WriteCompletion completion) {
  const HostedSettings& settings = session_->settings();
  auto body = std::make_shared<const json::Object>(std::move(values));
  sendAuthorized(
      session_, [settings, path, body](const std::string& token) { return rest::update(settings, path, *body, token); },
      [path, completion = std::move(completion)](HttpAnswer answer) {
        if (answer.ok()) {
          completion(std::nullopt);
          return;
        }
        DebugLog::write("Hosted write failed:", joined(path), answer.describe());
        completion(ServiceError{answer.describe()});
      });
}

}  // namespace platform::services
