#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/services/hosted/HostedSettings.h"
#include "tests/platform/web/LoopbackServer.h"

namespace testsupport {

// A loopback stand-in for the hosted services, in their REST forms: anonymous sign-up and
// refresh (tokens "id-N" and "refresh-N"; a refresh rotates the refresh token, and presenting
// one rotated out ends every refresh token of its account), database reads and writes of nodes
// set by the test, storage downloads, and a push stream that replays the pushes after its
// "Last-Event-ID". It records every request, and can be told to refuse, fail (with a
// Retry-After) or hold its answers. Thread-safe: the server answers on threads of its own.
class FakeHostedService {
 public:
  struct Recorded {
    std::string method;
    std::string path;                                        // decoded
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::string body;
    std::map<std::string, std::string> headers;  // the few the tests look at, by lower-case name

    std::string parameter(const std::string& name) const {
      for (const auto& [key, value] : query) {
        if (key == name) return value;
      }
      return {};
    }
  };

  FakeHostedService() : server_(LoopbackServer::Connections::KeptAlive) {
    auto& http = server_.server();
    http.Get("(.*)", [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); });
    http.Post("(.*)", [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); });
    http.Patch("(.*)", [this](const httplib::Request& request, httplib::Response& response) { answer(request, response); });
    server_.start();
  }
  ~FakeHostedService() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

  platform::services::HostedSettings settings() const {
    auto settings = *platform::services::directoryServiceSettings(server_.address(""), "test-key");
    settings.requestTimeout = std::chrono::seconds(10);
    return settings;
  }

  // The answer to GET of a node ("/channels"), as JSON text; "null" for any other node.
  void setNode(const std::string& path, std::string json) {
    std::lock_guard lock(mutex_);
    nodes_[path] = std::move(json);
  }
  void setFile(const std::string& name, std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[name] = std::move(bytes);
  }
  // The next `count` requests whose path starts with `prefix` get this status and body (and
  // this Retry-After header, when not empty).
  void failNext(const std::string& prefix, int status, std::string body, int count = 1, std::string retryAfter = "") {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i) failures_.push_back({prefix, status, body, retryAfter});
  }
  // Forgets the failures not yet given.
  void clearFailures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
  }
  // Requests whose path starts with `prefix` are held without an answer until released.
  void hold(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    held_ = prefix;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_.reset();
    }
    wake_.notify_all();
  }
  // ID tokens the database refuses as expired from now on.
  void expireToken(const std::string& idToken) {
    std::lock_guard lock(mutex_);
    expired_.insert(idToken);
  }
  // Refresh tokens the refresh route refuses.
  void revokeRefreshToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    revoked_.insert(token);
  }
  // Sends an event to every open push stream, and keeps it for the streams opened later with
  // an earlier Last-Event-ID.
  void push(int id, const std::string& data) {
    {
      std::lock_guard lock(mutex_);
      const std::string event = "id: " + std::to_string(id) + "\nevent: push\ndata: " + data + "\n\n";
      kept_.emplace_back(id, event);
      for (auto& [stream, events] : streams_) events.push_back(event);
    }
    wake_.notify_all();
  }
  // Streams opened with a Last-Event-ID replay that event too (as a service may: the client
  // must not deliver it twice).
  void replayTheLastEventSeen() {
    std::lock_guard lock(mutex_);
    replayFromSeen_ = true;
  }
  // Ends every open push stream normally (the chunked answer closes), as the service does
  // when a stream's ID token expires.
  void endStreams() {
    {
      std::lock_guard lock(mutex_);
      ++endGeneration_;
    }
    wake_.notify_all();
  }
  // Drops every open push stream (the connection closes mid-answer).
  void dropStreams() {
    {
      std::lock_guard lock(mutex_);
      ++dropGeneration_;
    }
    wake_.notify_all();
  }
  size_t openStreams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
  }

  std::vector<Recorded> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  size_t count(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& request : requests_) n += request.method == method && request.path == path;
    return n;
  }
  void forget() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

 private:
  struct Failure {
    std::string prefix;
    int status;
    std::string body;
    std::string retryAfter;
  };

  static std::string error(const std::string& message) {
    return *platform::json::serialize(platform::json::Value::object({{"error", platform::json::Value::string(message)}}));
  }

  std::string tokensAnswer() {
    const std::string n = std::to_string(++issued_);
    refreshTokens_["refresh-" + n] = "user-" + n;
    return R"({"idToken":"id-)" + n + R"(","refreshToken":"refresh-)" + n + R"(","expiresIn":"3600","localId":"user-)" + n +
           "\"}";
  }

  void answer(const httplib::Request& request, httplib::Response& response) {
    Recorded recorded{request.method, request.path, {}, request.body, {}};
    // The query of the target only (a form body's fields are in request.params too).
    if (const size_t mark = request.target.find('?'); mark != std::string::npos) {
      httplib::Params params;
      httplib::detail::parse_query_text(request.target.substr(mark + 1), params);
      for (const auto& [key, value] : params) recorded.query.emplace_back(key, value);
    }
    for (const char* name : {"Authorization", "Content-Type", "Accept", "Last-Event-ID", "Accept-Encoding"}) {
      if (request.has_header(name)) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        recorded.headers[lower] = request.get_header_value(name);
      }
    }
    std::unique_lock lock(mutex_);
    requests_.push_back(recorded);
    wake_.wait(lock, [&] { return stopping_ || !held_ || request.path.rfind(*held_, 0) != 0; });
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
      if (request.path.rfind(it->prefix, 0) == 0) {
        response.status = it->status;
        if (!it->retryAfter.empty()) response.set_header("Retry-After", it->retryAfter);
        response.set_content(it->body, "application/json");
        failures_.erase(it);
        return;
      }
    }
    const std::string& path = request.path;
    if (path == "/v1/accounts:signUp") {
      response.set_content(tokensAnswer(), "application/json");
    } else if (path == "/v1/token") {
      refresh(request.has_param("refresh_token") ? request.get_param_value("refresh_token") : "", response);
    } else if (!signedIn(request.get_param_value("auth")) && path.starts_with("/v1/push/stream")) {
      response.status = 401;
      response.set_content(error("Auth token is expired"), "application/json");
    } else if (path == "/v1/push/stream") {
      openStream(request.get_header_value("Last-Event-ID"), response);
    } else if (path.starts_with("/v0/b/wrenfold/o/")) {
      const std::string name = path.substr(std::string("/v0/b/wrenfold/o/").size());
      const auto found = files_.find(name);
      if (found == files_.end()) {
        response.status = 404;
        response.set_content(R"({"error":{"code":404,"message":"Not Found."}})", "application/json");
      } else {
        response.set_content(found->second, "application/octet-stream");
      }
    } else if (path.ends_with(".json")) {
      if (!signedIn(request.get_param_value("auth"))) {
        response.status = 401;
        response.set_content(error("Auth token is expired"), "application/json");
        return;
      }
      const std::string node = path.substr(0, path.size() - 5);
      if (request.method == "PATCH") {
        response.set_content(request.body, "application/json");
      } else {
        const auto found = nodes_.find(node);
        response.set_content(found == nodes_.end() ? "null" : found->second, "application/json");
      }
    } else {
      response.status = 404;
      response.set_content(error("Not found"), "application/json");
    }
  }

  // Rotates `token`: a new refresh token for its account, the old one refused from now on;
  // one rotated out (or revoked) ends every refresh token of the account.
  void refresh(const std::string& token, httplib::Response& response) {
    const auto found = refreshTokens_.find(token);
    const auto rotated = rotatedOut_.find(token);
    if (found == refreshTokens_.end() || revoked_.count(token)) {
      if (rotated != rotatedOut_.end()) {
        std::erase_if(refreshTokens_, [&](const auto& entry) { return entry.second == rotated->second; });
      }
      response.status = 400;
      response.set_content(R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN","status":"INVALID_ARGUMENT"}})",
                           "application/json");
      return;
    }
    const std::string user = found->second;
    refreshTokens_.erase(found);
    rotatedOut_[token] = user;
    const std::string n = std::to_string(++issued_);
    refreshTokens_["refresh-" + n] = user;
    response.set_content(R"({"id_token":"id-)" + n + R"(","refresh_token":"refresh-)" + n +
                             R"(","expires_in":"3600","user_id":")" + user + "\"}",
                         "application/json");
  }

  bool signedIn(const std::string& idToken) const { return idToken.starts_with("id-") && !expired_.count(idToken); }

  void openStream(const std::string& lastEventId, httplib::Response& response) {
    const int id = ++nextStream_;
    auto& events = streams_[id];
    if (!lastEventId.empty()) {
      const int after = std::stoi(lastEventId);
      for (const auto& [kept, event] : kept_) {
        if (kept > after || (replayFromSeen_ && kept == after)) events.push_back(event);
      }
    }
    const int generation = dropGeneration_;
    const int ending = endGeneration_;
    bool greeted = false;
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, id, generation, ending, greeted](size_t, httplib::DataSink& sink) mutable {
          if (!greeted) {
            greeted = true;
            const std::string open = ": open\n\n";
            return sink.write(open.data(), open.size());
          }
          std::unique_lock lock(mutex_);
          wake_.wait_for(lock, std::chrono::milliseconds(200), [&] {
            return stopping_ || dropGeneration_ != generation || endGeneration_ != ending || !streams_[id].empty();
          });
          if (stopping_ || dropGeneration_ != generation) return false;
          if (endGeneration_ != ending && streams_[id].empty()) {
            lock.unlock();
            sink.done();
            return true;
          }
          auto events = std::move(streams_[id]);
          streams_[id].clear();
          lock.unlock();
          for (const std::string& event : events) {
            if (!sink.write(event.data(), event.size())) return false;
          }
          return sink.is_writable();
        },
        [this, id](bool) {
          std::lock_guard lock(mutex_);
          streams_.erase(id);
        });
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<std::string, std::string> nodes_;
  std::map<std::string, std::string> files_;
  std::deque<Failure> failures_;
  std::optional<std::string> held_;
  std::set<std::string> expired_;
  std::set<std::string> revoked_;
  std::map<std::string, std::string> refreshTokens_;  // the valid ones, to their account
  std::map<std::string, std::string> rotatedOut_;     // replaced by a refresh, to their account
  int issued_ = 0;
  std::map<int, std::deque<std::string>> streams_;
  int nextStream_ = 0;
  int dropGeneration_ = 0;
  int endGeneration_ = 0;
  std::vector<std::pair<int, std::string>> kept_;  // every push sent, by id
  bool replayFromSeen_ = false;
  std::vector<Recorded> requests_;
  LoopbackServer server_;  // last: stopped first, while the state above still exists
};

}  // namespace testsupport
