#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/json/JsonValue.h"

namespace testsupport {

// Plain HTTP calls to a service process, as a device or the operator would make them.
struct ServiceCall {
  int status = 0;  // 0: no answer
  std::string body;
};

inline ServiceCall callService(const std::string& url, const std::string& method, const std::string& target,
                               const std::string& body = "", const std::string& operatorToken = "") {
  httplib::Client client(url);
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(std::chrono::seconds(30));
  httplib::Headers headers;
  if (!operatorToken.empty()) headers.emplace("Authorization", "Bearer " + operatorToken);
  httplib::Result result = method == "GET"     ? client.Get(target, headers)
                           : method == "PATCH" ? client.Patch(target, headers, body, "application/json")
                           : method == "PUT"   ? client.Put(target, headers, body, "application/json")
                                               : client.Post(target, headers, body, "application/json");
  if (!result) return {};
  return {result->status, result->body};
}

// A new device's ID token; empty when sign-up failed.
inline std::string signUpDevice(const std::string& url) {
  const auto answer = callService(url, "POST", "/v1/accounts:signUp?key=test", R"({"returnSecureToken": true})");
  auto parsed = platform::json::parse(answer.body);
  const std::string* token = answer.status == 200 && parsed.ok() ? parsed.value().findString("idToken") : nullptr;
  return token ? *token : "";
}

inline std::string channelRequest(const std::string& key, const std::string& device) {
  // Sent now, in seconds: the rules take only time stamps near the service's clock.
  const auto now = std::to_string(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  return R"({"channel": {"id": ")" + key + R"(", "categoryId": "tech", "terms": ["T"], "username": "u)" + key +
         R"(", "shareLink": "https://t.me/u)" + key + R"(", "origin": "user", "timestamp": )" + now +
         R"(, "order": 0}, "device": ")" + device + R"(", "status": "pending", "timestamp": )" + now + "}";
}

// A device's push stream, read on a thread of its own until it ends or the object goes.
class PushStreamReader {
 public:
  PushStreamReader(const std::string& url, const std::string& idToken) {
    thread_ = std::thread([this, url, idToken] {
      httplib::Client client(url);
      client.set_read_timeout(std::chrono::seconds(60));
      client.Get("/v1/push/stream?topic=all&auth=" + idToken, [this](const char* data, size_t length) {
        std::lock_guard lock(mutex_);
        received_.append(data, length);
        return !done_;
      });
      ended_ = true;
    });
  }
  ~PushStreamReader() {
    done_ = true;
    thread_.join();
  }
  std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Waits up to `seconds` for `text` to arrive.
  bool waitFor(const std::string& text, int seconds = 20) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (received().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool ended() const { return ended_; }

 private:
  mutable std::mutex mutex_;
  std::string received_;
  std::atomic<bool> done_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace testsupport
