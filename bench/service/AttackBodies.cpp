#include "bench/service/AttackBodies.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/json/JsonValue.h"
#include "service/api/WriteBounds.h"

namespace bench {

std::string wideRequestBody(size_t children) {
  std::string body = R"({"status": "pending")";
  for (size_t i = 0; i < children; ++i) body += ",\"c" + std::to_string(i) + "\":0";
  return body + "}";
}

std::string manyPathsBody(size_t paths, const std::string& prefix) {
  std::string body = "{";
  for (size_t i = 0; i < paths; ++i) body += (i ? ",\"" : "\"") + prefix + "k" + std::to_string(i) + "\":0";
  return body + "}";
}

namespace {

// What the rules take as a username: letters, digits and underscores, at most 32.
std::string usernameFor(const std::string& key) {
  std::string name;
  for (char c : key) {
    if (name.size() == 32) break;
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

// Seconds since 1970 now, as the application writes its time stamps.
std::string nowSeconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / 1000.0);
}

}  // namespace

std::string channelRequestBody(const std::string& key, const std::string& device, size_t terms, size_t termLength) {
  std::string list;
  for (size_t i = 0; i < terms; ++i) {
    std::string term(termLength, 'a' + static_cast<char>(i % 26));
    list += (i ? ",\"" : "\"") + term + "\"";
  }
  const std::string username = usernameFor(key);
  const std::string now = nowSeconds();
  return R"({"channel": {"id": ")" + key + R"(", "categoryId": "news", "terms": [)" + list + R"(], "username": ")" +
         username + R"(", "shareLink": "https://t.me/)" + username + R"(", "origin": "user", "timestamp": )" + now +
         R"(, "order": 0}, "device": ")" + device + R"(", "status": "pending", "timestamp": )" + now + "}";
}

std::string largestChannelRequestBody(const std::string& key, const std::string& device) {
  // The rules take at most this many terms of at most this many characters; the write's bounds
  // take the rest.
  constexpr size_t kMostTerms = 200;
  constexpr size_t kLongestTerm = 256;
  const size_t rest = channelRequestBody(key, device, 0).size();
  // Each term costs its characters, two quotes and a comma.
  const size_t room = service::api::kMaxDeviceWriteBytes - rest - 64;
  return channelRequestBody(key, device, kMostTerms, std::min(kLongestTerm, room / kMostTerms - 3));
}

std::string manyRequestsBody(const std::string& prefix, const std::string& device) {
  std::string body = "{";
  for (size_t i = 0; i < service::api::kMaxWritePaths; ++i) {
    const std::string key = prefix + "-" + std::to_string(i);
    body += (i ? ",\"channelRequest/" : "\"channelRequest/") + key + "\":" + channelRequestBody(key, device);
  }
  return body + "}";
}

namespace {

void measureValue(const platform::json::Value& value, WriteMeasure& measure) {
  ++measure.nodes;
  if (const auto* object = value.asObject()) {
    measure.widest = std::max(measure.widest, object->size());
    for (const auto& [key, child] : *object) measureValue(child, measure);
  } else if (const auto* array = value.asArray()) {
    measure.widest = std::max(measure.widest, array->size());
    for (const auto& child : *array) measureValue(child, measure);
  }
}

}  // namespace

bool WriteMeasure::withinBounds() const {
  return bytes <= service::api::kMaxDeviceWriteBytes && paths <= service::api::kMaxWritePaths &&
         nodes <= service::api::kMaxWriteNodes && widest <= service::api::kMaxChildren;
}

WriteMeasure measurePatch(const std::string& body) {
  WriteMeasure measure;
  auto parsed = platform::json::parse(body);
  const platform::json::Object* paths = parsed.ok() ? parsed.value().asObject() : nullptr;
  if (!paths) return measure;
  measure.bytes = body.size();
  measure.paths = paths->size();
  for (const auto& [key, value] : *paths) measureValue(value, measure);
  return measure;
}

}  // namespace bench
