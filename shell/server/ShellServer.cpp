/*
 * Serves the shell's routes over loopback HTTP. inspect() runs the guard on each request head and
 * decides, before the body is read, whether to refuse it, upgrade it to the page's socket, or
 * accept it with a body limit and a deadline. handle() runs the guard again for the route and
 * sends GETs to serveGet() and POSTs to servePost(). Work with files runs on the background queue
 * and is counted so that stop() can wait for it. Events go to the handler and are answered when it
 * replies.
 */
#include "shell/server/ShellServer.h"

#include "platform/json/JsonValue.h"
#include "platform/net/PercentDecoding.h"
#include "platform/runtime/Result.h"
#include "platform/runtime/BackgroundQueue.h"
#include "shell/server/ShellAnswers.h"

namespace shell {

namespace json = platform::json;
namespace net = platform::net;

namespace {

// How long a route that works with files (keeping an upload, copying or listing the library)
// may take to answer.
constexpr std::chrono::milliseconds kFileWorkDeadline{120000};

// The header's value; none when missing. A header sent twice counts as a value no check
// accepts, so the two copies cannot be played against each other.
std::optional<std::string_view> header(const net::HttpRequestHead& head, std::string_view name) {
  const size_t count = head.fields.count(name);
  if (count == 0) return std::nullopt;
  // A duplicated Host thus becomes "", which isOwnHost refuses, and a duplicated Origin becomes
  // "", which isOwnOrigin refuses.
  if (count > 1) return std::string_view();
  return head.fields.first(name);
}

bool isGetRoute(std::string_view route, const PageAssets& assets) {
  // Any "files/" route is accepted here; whether the number exists is found only in serveGet().
  return assets.find(route) || route.rfind("files/", 0) == 0 || route == "library" || route == "tree" ||
         route == "events";
}

net::HttpResponse uploadAnswer(const std::string& number) {
  return jsonAnswer(200, json::Value::object({{"upload", json::Value::string(number)}}));
}

// How a failed keeping of a picked file (`what`) is answered: a name the library does not list
// is the asker's 404; any other failure is the shell's own 500.
net::HttpResponse keepFailureAnswer(const platform::Error& error, const std::string& what) {
  // A name the library does not list is the asker's 404. Refused, Invalid and Unavailable become a
  // 500 naming `what`, so an oversized video also answers 500.
  switch (error.kind) {
    case platform::ErrorKind::NotFound:
      return errorAnswer(404, error.message);
    case platform::ErrorKind::Refused:
    case platform::ErrorKind::Invalid:
    case platform::ErrorKind::Unavailable:
      return errorAnswer(500, what + " could not be kept: " + error.message);
  }
  platform::unknownErrorKind(error.kind);
}

}  // namespace

ShellServer::ShellServer(ShellToken token, std::shared_ptr<const PageAssets> assets, ServedFiles& files,
                         PickedUploads& uploads, TreeChannel& channel, EventHandler events, Options options)
    : token_(std::move(token)), assets_(std::move(assets)), files_(files), uploads_(uploads), channel_(channel),
      events_(std::move(events)), options_(std::move(options)),
      streams_(channel_, options_.maxStreams, options_.streamKeepAlive),
      sockets_(channel_, events_, options_.maxSockets) {}

ShellServer::~ShellServer() { stop(); }

uint16_t ShellServer::port() const { return guard_ ? guard_->port() : 0; }

std::string ShellServer::pageAddress() const { return guard_ ? guard_->pageAddress() : std::string(); }

platform::Result<void> ShellServer::start(uint16_t port) {
  net::HttpServer::Options http = options_.http;
  http.address = "127.0.0.1";
  http.port = port;
  net::HttpService& service = *this;
  http_ = std::make_unique<net::HttpServer>(service, http);
  if (auto listening = http_->listen(); !listening.ok()) {
    // After a failed listen there is no http_, so stop() and the destructor do nothing.
    http_.reset();
    return listening;
  }
  // The guard needs the port, and is in place before the first request can come.
  guard_.emplace(token_, http_->port());
  http_->serve();
  return {};
}

void ShellServer::stop() {
  if (!http_) return;
  // Streams and sockets close before HTTP stops. The wait afterwards keeps stop() from returning
  // while a posted job still uses this object.
  streams_.closeAll();
  sockets_.closeAll();
  http_->stop(options_.stopGrace);
  std::unique_lock lock(fileWorkMutex_);
  fileWorkDone_.wait(lock, [this] { return fileWorkRunning_ == 0; });
}

net::HeadVerdict ShellServer::inspect(const net::HttpRequestHead& head) {
  // Requests come only after start() has set the guard: the server served nothing before.
  const GuardVerdict verdict = guard_->check(head.path, header(head, "Host"), header(head, "Origin"));
  if (!verdict.passed()) {
    net::HttpResponse refused = errorAnswer(verdict.status, verdict.message);
    // Only a 308 from the guard carries a target, which becomes the Location.
    if (verdict.status == 308) refused.fields.set("Location", verdict.redirect);
    return net::HeadVerdict::refuse(std::move(refused));
  }
  const std::string& route = verdict.route;
  if (head.method == "GET" && route == "socket") return sockets_.upgrade(head);
  // A GET takes no body (limit 0) but has the long file deadline, which covers listing the
  // library.
  if (head.method == "GET" && isGetRoute(route, *assets_)) return net::HeadVerdict::accept({0, kFileWorkDeadline});
  if (head.method == "POST" && route == "event") {
    if (!hasMediaType(head, "application/json")) {
      return net::HeadVerdict::refuse(errorAnswer(415, "an event is sent as application/json"));
    }
    // An event body may be up to kMaxEventBytes and waits at most eventTimeout for its answer.
    return net::HeadVerdict::accept({kMaxEventBytes, options_.eventTimeout});
  }
  if (head.method == "POST" && route == "upload") {
    if (!hasMediaType(head, "application/octet-stream")) {
      return net::HeadVerdict::refuse(errorAnswer(415, "a file is sent as application/octet-stream"));
    }
    // The body limit equals the one add() checks, so an upload that passes here is within it
    // there.
    return net::HeadVerdict::accept({PickedUploads::kMaxBytes, kFileWorkDeadline});
  }
  if (head.method == "POST" && route == "library") return net::HeadVerdict::accept({0, kFileWorkDeadline});
  return net::HeadVerdict::refuse(errorAnswer(404, "not found"));
}

void ShellServer::handle(net::HttpRequest request, net::Responder responder) {
  // The guard is deterministic, so rerunning it on the head inspect() passed yields the same route
  // it accepted.
  const std::string route = guard_->check(request.head.path, header(request.head, "Host"), header(request.head, "Origin")).route;
  // Only GET and POST reach here, because inspect() refuses every other method with 404.
  if (request.head.method == "GET") return serveGet(route, request, responder);
  servePost(route, std::move(request), std::move(responder));
}

net::HttpResponse ShellServer::refusal(int status, std::string_view reason) { return errorAnswer(status, reason); }

void ShellServer::serveGet(const std::string& route, const net::HttpRequest& request, const net::Responder& responder) {
  if (route.rfind("files/", 0) == 0) {
    // "files/12" looks up "12"; an unknown number, a vanished file or an uncached image is
    // answered 404.
    const auto file = files_.find(std::string_view(route).substr(6));
    return responder.send(file ? fileAnswer(*file, header(request.head, "Range")) : errorAnswer(404, "no such file"));
  }
  if (const PageAsset* asset = assets_->find(route)) {
    auto answer = net::HttpResponse::withShared(200, asset->bytes, asset->mimeType);
    securePageAnswer(answer.fields);
    return responder.send(std::move(answer));
  }
  if (route == "tree") {
    const PublishedTree tree = channel_.latest();
    // Before the first publish the channel holds no document, so the answer is 503 rather than an
    // empty tree.
    if (!tree.json) return responder.send(errorAnswer(503, "the window has not been drawn yet"));
    auto answer = net::HttpResponse::withShared(200, tree.json, "application/json");
    securePageAnswer(answer.fields);
    return responder.send(std::move(answer));
  }
  // The event stream is kept open by streams_, which sends on `responder` as trees are published.
  if (route == "events") return streams_.open(responder);
  // The library: a look at the user's videos folder.
  runFileWork([this, responder] {
    json::Array videos;
    for (const auto& video : uploads_.library().videos()) {
      videos.push_back(json::Value::object({{"name", json::Value::string(video.name)},
                                            {"size", json::Value::integer(static_cast<int64_t>(video.size))}}));
    }
    responder.send(jsonAnswer(200, json::Value::object({{"videos", json::Value::array(std::move(videos))}})));
  });
}

void ShellServer::servePost(const std::string& route, net::HttpRequest request, net::Responder responder) {
  // The query's "name" is the suggested file name for an upload and the listed video name for the
  // library.
  const std::string name = net::queryParameter(request.head.query, "name");
  if (route == "upload") {
    // The body is moved into the job, so the bytes stay alive until the store has written them.
    return runFileWork([this, name, body = std::move(request.body), responder] {
      const auto number = uploads_.add(name, body);
      responder.send(number.ok() ? uploadAnswer(number.value()) : keepFailureAnswer(number.failure(), "the file"));
    });
  }
  if (route == "library") {
    return runFileWork([this, name, responder] {
      const auto number = uploads_.addFromLibrary(name);
      responder.send(number.ok() ? uploadAnswer(number.value()) : keepFailureAnswer(number.failure(), "the video"));
    });
  }
  // The only other accepted POST is "event". A reply of 422 "x" at version 7 is answered 422 with
  // {"applied":false,"version":7,"error":"x"}, and a 200 reply carries no "error".
  events_(std::move(request.body), [responder](std::optional<EventReply> reply) {
    if (!reply) return responder.send(errorAnswer(503, "the application did not answer"));
    json::Object body{{"applied", json::Value::boolean(reply->status == 200)},
                      {"version", json::Value::integer(static_cast<int64_t>(reply->version))}};
    if (reply->status != 200) body.set("error", json::Value::string(reply->message));
    responder.send(jsonAnswer(reply->status, json::Value::object(std::move(body))));
  });
}

void ShellServer::runFileWork(std::function<void()> work) {
  {
    std::lock_guard lock(fileWorkMutex_);
    // The job is counted before it is posted, so a stop() that starts before it runs still waits
    // for it.
    ++fileWorkRunning_;
  }
  platform::BackgroundQueue::shared().post([this, work = std::move(work)] {
    work();
    std::lock_guard lock(fileWorkMutex_);
    // The last job to finish wakes any stop() waiting for the count to reach zero.
    if (--fileWorkRunning_ == 0) fileWorkDone_.notify_all();
  });
}

}  // namespace shell
