#include "shell/server/ShellServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <fstream>

#include "platform/json/JsonValue.h"

namespace shell {

namespace json = platform::json;

namespace {

// The page runs its own scripts and styles and talks to this server only.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; font-src 'self'; "
    "connect-src 'self'; media-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// A served file opened on its own (an SVG, say) runs nothing.
constexpr const char* kFilePolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

constexpr size_t kFileChunkBytes = 64 * 1024;

void secure(httplib::Response& res, const char* policy = kPagePolicy) {
  if (res.has_header("Content-Security-Policy")) return;
  res.set_header("Content-Security-Policy", policy);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Cross-Origin-Resource-Policy", "same-origin");
  res.set_header("Cache-Control", "no-store");
}

void answerJson(httplib::Response& res, int status, const json::Value& body) {
  res.status = status;
  res.set_content(json::serialize(body).value_or("{}"), "application/json");
}

void answerError(httplib::Response& res, int status, const std::string& message) {
  answerJson(res, status, json::Value::object({{"error", json::Value::string(message)}}));
}

// The header's value; none when missing. A header sent twice counts as a value no check
// accepts, so the two copies cannot be played against each other.
std::optional<std::string_view> header(const httplib::Request& req, const char* name) {
  const size_t count = req.get_header_value_count(name);
  if (count == 0) return std::nullopt;
  if (count > 1) return std::string_view();
  return std::string_view(req.headers.find(name)->second);
}

void serveFile(const ServedFile& file, httplib::Response& res) {
  secure(res, kFilePolicy);
  if (!file.downloadName.empty()) res.set_header("Content-Disposition", "inline");
  if (file.bytes) {
    res.set_content(*file.bytes, file.mimeType);
    return;
  }
  auto stream = std::make_shared<std::ifstream>(file.path, std::ios::binary);
  res.set_content_provider(static_cast<size_t>(file.size), file.mimeType,
                           [stream](size_t offset, size_t length, httplib::DataSink& sink) {
                             std::string chunk(std::min(length, kFileChunkBytes), '\0');
                             stream->clear();
                             stream->seekg(static_cast<std::streamoff>(offset));
                             stream->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                             const auto got = static_cast<size_t>(stream->gcount());
                             return got > 0 && sink.write(chunk.data(), got);
                           });
}

}  // namespace

ShellServer::ShellServer(ShellToken token, std::shared_ptr<const PageAssets> assets, ServedFiles& files,
                         PickedUploads& uploads, TreeChannel& channel, EventHandler events, Options options)
    : token_(std::move(token)), assets_(std::move(assets)), files_(files), uploads_(uploads), channel_(channel),
      events_(std::move(events)), options_(options), server_(std::make_unique<httplib::Server>()) {}

ShellServer::~ShellServer() { stop(); }

uint16_t ShellServer::port() const { return guard_ ? guard_->port() : 0; }

std::string ShellServer::pageAddress() const { return guard_ ? guard_->pageAddress() : std::string(); }

bool ShellServer::start(uint16_t port, std::string* error) {
  const size_t threads = options_.threads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_keep_alive_max_count(100000);
  server_->set_payload_max_length(PickedUploads::kMaxBytes);
  server_->set_tcp_nodelay(true);
  const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(port);
    return false;
  }
  guard_.emplace(token_, static_cast<uint16_t>(bound));
  installRoutes();
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
  // httplib's stop() does nothing until the listening loop has marked itself running, so a
  // stop() right after start() would leave the loop, and the join, waiting for ever.
  while (!server_->is_running() && !listenEnded_.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  return true;
}

void ShellServer::stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

void ShellServer::installRoutes() {
  // The guard runs first on every request; a refused request reaches no route.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    GuardVerdict verdict = guard_->check(req.path, header(req, "Host"), header(req, "Origin"));
    if (verdict.passed()) return httplib::Server::HandlerResponse::Unhandled;
    secure(res);
    if (verdict.status == 308) res.set_header("Location", verdict.redirect);
    answerError(res, verdict.status, verdict.message);
    return httplib::Server::HandlerResponse::Handled;
  });
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    secure(res);
    if (res.body.empty()) answerError(res, res.status, res.status == 413 ? "the request is too large" : "not found");
  });
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    secure(res);
    answerError(res, 500, "the shell failed to answer");
  });

  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string route = guard_->check(req.path, header(req, "Host"), header(req, "Origin")).route;
    if (route.rfind("files/", 0) == 0) {
      if (auto file = files_.find(std::string_view(route).substr(6))) return serveFile(*file, res);
      secure(res);
      return answerError(res, 404, "no such file");
    }
    secure(res);
    if (const PageAsset* asset = assets_->find(route)) {
      res.set_content(*asset->bytes, asset->mimeType);
      return;
    }
    if (route == "library") {
      json::Array videos;
      for (const auto& video : uploads_.library().videos()) {
        videos.push_back(json::Value::object({{"name", json::Value::string(video.name)},
                                              {"size", json::Value::integer(static_cast<int64_t>(video.size))}}));
      }
      return answerJson(res, 200, json::Value::object({{"videos", json::Value::array(std::move(videos))}}));
    }
    if (route == "tree") {
      const PublishedTree tree = channel_.latest();
      if (!tree.json) return answerError(res, 503, "the window has not been drawn yet");
      res.set_content(*tree.json, "application/json");
      return;
    }
    if (route == "events") {
      if (openStreams_.fetch_add(1) >= options_.maxStreams) {
        openStreams_.fetch_sub(1);
        return answerError(res, 503, "too many open streams");
      }
      res.set_header("X-Accel-Buffering", "no");
      res.set_chunked_content_provider(
          "text/event-stream",
          [this, sent = uint64_t(0)](size_t, httplib::DataSink& sink) mutable {
            std::optional<PublishedTree> tree;
            const PublishedTree latest = channel_.latest();
            if (latest.version > sent) {
              tree = latest;
            } else {
              tree = channel_.waitNewerThan(sent, options_.streamKeepAlive);
            }
            if (channel_.isClosed()) {
              sink.done();
              return true;
            }
            if (!tree) {
              static constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
              return sink.write(kKeepAlive.data(), kKeepAlive.size());
            }
            sent = tree->version;
            std::string message = "id: " + std::to_string(tree->version) + "\nevent: tree\ndata: ";
            message += *tree->json;
            message += "\n\n";
            return sink.write(message.data(), message.size());
          },
          [this](bool) { openStreams_.fetch_sub(1); });
      return;
    }
    answerError(res, 404, "not found");
  });

  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string route = guard_->check(req.path, header(req, "Host"), header(req, "Origin")).route;
    secure(res);
    const std::string type = req.get_header_value("Content-Type");
    if (route == "upload") {
      if (type != "application/octet-stream") return answerError(res, 415, "a file is sent as application/octet-stream");
      std::string error;
      auto number = uploads_.add(req.get_param_value("name"), req.body, &error);
      if (!number) return answerError(res, 500, "the file could not be kept: " + error);
      return answerJson(res, 200, json::Value::object({{"upload", json::Value::string(*number)}}));
    }
    if (route == "library") {
      bool notListed = false;
      std::string error;
      auto number = uploads_.addFromLibrary(req.get_param_value("name"), &notListed, &error);
      if (!number) return answerError(res, notListed ? 404 : 500, notListed ? error : "the video could not be kept: " + error);
      return answerJson(res, 200, json::Value::object({{"upload", json::Value::string(*number)}}));
    }
    if (route != "event") return answerError(res, 404, "not found");
    if (type.rfind("application/json", 0) != 0) return answerError(res, 415, "an event is sent as application/json");
    if (req.body.size() > kMaxEventBytes) return answerError(res, 413, "an event is at most 256 KiB");
    const auto reply = events_(req.body);
    if (!reply) return answerError(res, 503, "the application did not answer");
    json::Object body{{"applied", json::Value::boolean(reply->status == 200)},
                      {"version", json::Value::integer(static_cast<int64_t>(reply->version))}};
    if (reply->status != 200) body.set("error", json::Value::string(reply->message));
    answerJson(res, reply->status, json::Value::object(std::move(body)));
  });
}

}  // namespace shell
