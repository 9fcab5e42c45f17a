#include "platform/services/hosted/RestForms.h"

#include <cstdlib>

#include "platform/web/Url.h"

namespace platform::services {

std::optional<HostedSettings> directoryServiceSettings(const std::string& baseUrl, const std::string& apiKey) {
  const auto url = web::Url::parse(baseUrl);
  if (!url || !url->isHttp() || !url->userInfo.empty() || !(url->path.empty() || url->path == "/") || url->query ||
      url->fragment) {
    return std::nullopt;
  }
  std::string base = baseUrl;
  if (base.back() == '/') base.pop_back();
  HostedSettings settings;
  settings.databaseUrl = base;
  settings.signUpUrl = base + "/v1/accounts:signUp";
  settings.tokenRefreshUrl = base + "/v1/token";
  settings.apiKey = apiKey;
  settings.storageBucketUrl = base + "/v0/b/wrenfold";
  settings.pushStreamUrl = base + "/v1/push/stream";
  return settings;
}

namespace rest {
namespace {

using web::percentEncode;

// DATABASE/a/b.json; the root is DATABASE/.json.
std::string nodeUrl(const HostedSettings& settings, const std::vector<std::string>& path) {
  std::string url = settings.databaseUrl;
  if (!url.empty() && url.back() == '/') url.pop_back();
  if (path.empty()) return url + "/.json";
  for (const std::string& key : path) url += "/" + percentEncode(key);
  return url + ".json";
}

std::string withKey(const std::string& address, const HostedSettings& settings) {
  return address + (address.find('?') == std::string::npos ? "?" : "&") + "key=" + percentEncode(settings.apiKey);
}

const std::pair<std::string, std::string> kJsonBody{"Content-Type", "application/json"};

}  // namespace

HttpCall read(const HostedSettings& settings, const std::vector<std::string>& path, const std::string& orderByChild,
              const json::Value* equalTo, const std::string& idToken) {
  HttpCall call;
  call.method = "GET";
  std::string query;
  if (!orderByChild.empty()) {
    query += "orderBy=" + percentEncode(*json::serialize(json::Value::string(orderByChild)));
    if (equalTo) query += "&equalTo=" + percentEncode(json::serialize(*equalTo).value_or("null"));
    query += "&";
  }
  query += "auth=" + percentEncode(idToken);
  call.url = nodeUrl(settings, path) + "?" + query;
  return call;
}

HttpCall update(const HostedSettings& settings, const std::vector<std::string>& path, const json::Object& values,
                const std::string& idToken) {
  HttpCall call;
  call.method = "PATCH";
  call.url = nodeUrl(settings, path) + "?auth=" + percentEncode(idToken);
  call.headers.push_back(kJsonBody);
  call.body = json::serialize(json::Value::object(values)).value_or("");
  return call;
}

HttpCall signUp(const HostedSettings& settings) {
  HttpCall call;
  call.method = "POST";
  call.url = withKey(settings.signUpUrl, settings);
  call.headers.push_back(kJsonBody);
  call.body = R"({"returnSecureToken":true})";
  return call;
}

HttpCall refresh(const HostedSettings& settings, const std::string& refreshToken) {
  HttpCall call;
  call.method = "POST";
  call.url = withKey(settings.tokenRefreshUrl, settings);
  call.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  call.body = "grant_type=refresh_token&refresh_token=" + percentEncode(refreshToken);
  return call;
}

HttpCall download(const HostedSettings& settings, const std::string& name, size_t maxSize, const std::string& idToken) {
  HttpCall call;
  call.method = "GET";
  std::string bucket = settings.storageBucketUrl;
  if (!bucket.empty() && bucket.back() == '/') bucket.pop_back();
  call.url = bucket + "/o/" + percentEncode(name) + "?alt=media";
  call.headers.emplace_back("Authorization", "Firebase " + idToken);
  call.maxBodyBytes = maxSize;
  return call;
}

HttpCall pushStream(const std::string& streamUrl, const std::string& topic, const std::string& idToken,
                    const std::string& lastEventId) {
  HttpCall call;
  call.method = "GET";
  call.url = streamUrl + (streamUrl.find('?') == std::string::npos ? "?" : "&") + "topic=" + percentEncode(topic) +
             "&auth=" + percentEncode(idToken);
  call.headers.emplace_back("Accept", "text/event-stream");
  if (!lastEventId.empty()) call.headers.emplace_back("Last-Event-ID", lastEventId);
  return call;
}

std::optional<SignInAnswer> signInAnswer(const std::string& body) {
  const auto parsed = json::parse(body);
  if (!parsed.ok()) return std::nullopt;
  const json::Value& value = parsed.value();
  const auto text = [&value](const char* name, const char* other) -> const std::string* {
    const std::string* found = value.findString(name);
    return found ? found : value.findString(other);
  };
  const std::string* idToken = text("idToken", "id_token");
  const std::string* refreshToken = text("refreshToken", "refresh_token");
  const std::string* userId = text("localId", "user_id");
  if (!idToken || idToken->empty() || !refreshToken || refreshToken->empty()) return std::nullopt;
  SignInAnswer answer;
  answer.idToken = *idToken;
  answer.refreshToken = *refreshToken;
  if (userId) answer.userId = *userId;
  // "3600", as the services write it; a number is taken too.
  const json::Value* expires = value.find("expiresIn");
  if (!expires) expires = value.find("expires_in");
  if (expires && expires->asString()) {
    answer.expiresInSeconds = std::strtod(expires->asString()->c_str(), nullptr);
  } else if (expires && expires->exactDouble()) {
    answer.expiresInSeconds = *expires->exactDouble();
  }
  if (!(answer.expiresInSeconds > 0)) answer.expiresInSeconds = 3600;
  return answer;
}

std::string errorMessage(const std::string& body) {
  const auto parsed = json::parse(body);
  if (!parsed.ok()) return {};
  const json::Value* error = parsed.value().find("error");
  if (!error) return {};
  if (const std::string* text = error->asString()) return *text;
  if (const std::string* text = error->findString("message")) return *text;
  return {};
}

}  // namespace rest
}  // namespace platform::services
