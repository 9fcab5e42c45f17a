#include "platform/services/hosted/HttpTransport.h"

#include <curl/curl.h>

#include <cctype>
#include <optional>
#include <string_view>

#include "platform/runtime/MainQueue.h"
#include "platform/web/CurlTransferLoop.h"

namespace platform::services {
namespace {

// The state of one transfer, owned by its callbacks; touched on the network thread only
// until the transfer has ended.
struct Exchange {
  HttpCall call;
  curl_slist* headers = nullptr;
  std::string body;
  std::string etag;
  std::string retryAfter;
  bool overLimit = false;
  // Streams only.
  std::shared_ptr<HttpStream> stream;
  CURL* easy = nullptr;
  std::function<void()> opened;
  std::function<void(std::string)> data;
  bool deliverData = false;

  ~Exchange() { curl_slist_free_all(headers); }
};

void post(std::function<void()> task) { MainQueue::shared().post(std::move(task)); }

// The value of header `name` (lower case, with its colon) when `line` is that header.
std::optional<std::string> headerValue(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return std::nullopt;
  for (size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return std::nullopt;
  }
  std::string_view value = line.substr(name.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
  return std::string(value);
}

size_t takeHeader(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (auto etag = headerValue(line, "etag:")) exchange->etag = std::move(*etag);
  if (auto retryAfter = headerValue(line, "retry-after:")) exchange->retryAfter = std::move(*retryAfter);
  // A new response (after a 100 Continue) starts its headers again.
  if (line.starts_with("HTTP/")) {
    exchange->etag.clear();
    exchange->retryAfter.clear();
  }
  // The blank line after a stream's headers: its status is known.
  if (exchange->stream && (line == "\r\n" || line == "\n")) {
    long status = 0;
    curl_easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299 && !exchange->deliverData) {
      exchange->deliverData = true;
      post(exchange->opened);
    }
  }
  return bytes;
}

size_t takeBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  const size_t limit = exchange->call.maxBodyBytes;
  if (limit != 0 && bytes > limit - std::min(limit, exchange->body.size())) {
    exchange->overLimit = true;
    return CURL_WRITEFUNC_ERROR;
  }
  exchange->body.append(data, bytes);
  return bytes;
}

// A stream's body: handed to the main queue piece by piece once the status says it is open.
size_t takeStreamBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t bytes = size * count;
  if (exchange->stream->closed()) return CURL_WRITEFUNC_ERROR;
  if (exchange->deliverData) {
    post([data = exchange->data, piece = std::string(data, bytes)]() mutable { data(std::move(piece)); });
  } else if (exchange->body.size() < 64 * 1024) {
    exchange->body.append(data, bytes);
  }
  return bytes;
}

int checkClosed(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Exchange*>(user)->stream->closed() ? 1 : 0;
}

long milliseconds(std::chrono::milliseconds duration) { return static_cast<long>(duration.count()); }

void setUpCommon(CURL* easy, Exchange& exchange, const HttpTransport::Limits& limits) {
  const HttpCall& call = exchange.call;
  curl_easy_setopt(easy, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connect));
  for (const auto& [name, value] : call.headers) {
    exchange.headers = curl_slist_append(exchange.headers, (name + ": " + value).c_str());
  }
  // No "Expect: 100-continue" round trip before a body.
  exchange.headers = curl_slist_append(exchange.headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, exchange.headers);
  if (call.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    if (call.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, call.method.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, takeHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
}

HttpAnswer answerOf(CURL* easy, CURLcode code, Exchange& exchange, std::atomic<uint64_t>& bytesReceived) {
  HttpAnswer answer;
  if (easy) {
    curl_off_t body = 0;
    long headers = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &body);
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headers);
    bytesReceived += static_cast<uint64_t>(body) + static_cast<uint64_t>(headers);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
  }
  if (exchange.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
    answer.failure = "the answer is larger than " + std::to_string(exchange.call.maxBodyBytes) + " bytes";
  } else if (code == CURLE_ABORTED_BY_CALLBACK && exchange.stream && exchange.stream->closed()) {
    answer.failure = "closed";
  } else if (code == CURLE_ABORTED_BY_CALLBACK || !easy) {
    answer.failure = "the connection was closed before the answer came";
  } else if (code == CURLE_WRITE_ERROR && exchange.stream && exchange.stream->closed()) {
    answer.failure = "closed";
  } else if (code != CURLE_OK) {
    answer.failure = curl_easy_strerror(code);
  }
  if (!answer.failure.empty()) answer.status = answer.failure == "closed" ? answer.status : 0;
  answer.body = std::move(exchange.body);
  answer.etag = std::move(exchange.etag);
  answer.retryAfter = std::move(exchange.retryAfter);
  return answer;
}

}  // namespace

std::string HttpAnswer::describe() const {
  if (!failure.empty()) return failure;
  std::string message = rest::errorMessage(body);
  return message.empty() ? "HTTP status " + std::to_string(status)
                         : message + " (HTTP status " + std::to_string(status) + ")";
}

HttpTransport::HttpTransport(Limits limits) : limits_(limits), loop_(std::make_unique<web::CurlTransferLoop>(0)) {}

HttpTransport::~HttpTransport() = default;

void HttpTransport::send(HttpCall call, std::function<void(HttpAnswer)> completion) {
  auto exchange = std::make_shared<Exchange>();
  exchange->call = std::move(call);
  loop_->start({
      [exchange, limits = limits_](CURL* easy) {
        setUpCommon(easy, *exchange, limits);
        const auto timeout = exchange->call.timeout.count() > 0 ? exchange->call.timeout : limits.total;
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds(timeout));
        if (exchange->call.maxBodyBytes != 0) {
          curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(exchange->call.maxBodyBytes));
        }
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, takeBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, exchange.get());
      },
      [this, exchange, completion = std::move(completion)](CURL* easy, CURLcode code) mutable {
        post([completion = std::move(completion), answer = answerOf(easy, code, *exchange, bytesReceived_)]() mutable {
          completion(std::move(answer));
        });
      },
  });
}

std::shared_ptr<HttpStream> HttpTransport::openStream(HttpCall call, std::function<void()> opened,
                                                      std::function<void(std::string piece)> data,
                                                      std::function<void(HttpAnswer)> ended) {
  auto stream = std::make_shared<HttpStream>();
  auto exchange = std::make_shared<Exchange>();
  exchange->call = std::move(call);
  exchange->stream = stream;
  exchange->opened = std::move(opened);
  exchange->data = std::move(data);
  loop_->start({
      [exchange, limits = limits_](CURL* easy) {
        setUpCommon(easy, *exchange, limits);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.streamIdle.count()));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, takeStreamBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, exchange.get());
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, checkClosed);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, exchange.get());
        exchange->easy = easy;
      },
      [this, exchange, ended = std::move(ended)](CURL* easy, CURLcode code) mutable {
        post([ended = std::move(ended), answer = answerOf(easy, code, *exchange, bytesReceived_)]() mutable {
          ended(std::move(answer));
        });
      },
  });
  return stream;
}

}  // namespace platform::services
