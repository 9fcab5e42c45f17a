#include "bench/service/AttackBodies.h"

#include "service/api/WriteBounds.h"

namespace bench {

std::string wideRequestBody(size_t children) {
  std::string body = R"({"status": "pending")";
  for (size_t i = 0; i < children; ++i) body += ",\"c" + std::to_string(i) + "\":0";
  return body + "}";
}

std::string manyPathsBody(size_t paths) {
  std::string body = "{";
  for (size_t i = 0; i < paths; ++i) body += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return body + "}";
}

std::string channelRequestBody(const std::string& key, const std::string& device, size_t terms, size_t termLength) {
  std::string list;
  for (size_t i = 0; i < terms; ++i) {
    std::string term(termLength, 'a' + static_cast<char>(i % 26));
    list += (i ? ",\"" : "\"") + term + "\"";
  }
  return R"({"channel": {"id": ")" + key + R"(", "categoryId": "news", "terms": [)" + list + R"(], "username": ")" + key +
         R"(", "shareLink": "https://t.me/)" + key +
         R"(", "origin": "user", "timestamp": 1700000000.5, "order": 0}, "device": ")" + device +
         R"(", "status": "pending", "timestamp": 1700000001.5})";
}

std::string largestChannelRequestBody(const std::string& key, const std::string& device) {
  const size_t terms = service::api::kMaxChildren;
  const size_t rest = channelRequestBody(key, device, 0).size();
  // Each term costs its characters, two quotes and a comma.
  const size_t room = service::api::kMaxDeviceWriteBytes - rest - 64;
  return channelRequestBody(key, device, terms, room / terms - 3);
}

std::string manyRequestsBody(const std::string& prefix, const std::string& device) {
  std::string body = "{";
  for (size_t i = 0; i < service::api::kMaxWritePaths; ++i) {
    const std::string key = prefix + "-" + std::to_string(i);
    body += (i ? ",\"channelRequest/" : "\"channelRequest/") + key + "\":" + channelRequestBody(key, device);
  }
  return body + "}";
}

}  // namespace bench
