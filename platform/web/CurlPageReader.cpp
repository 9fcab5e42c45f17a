#include "platform/web/CurlPageReader.h"

#include <curl/curl.h>

#include "platform/web/Url.h"

namespace platform::web {
namespace {

// libcurl's global state (and OpenSSL's under it) must be set up before any other thread
// exists, on the thread that will outlive the others: a static initializer runs on the main
// thread before main().
const bool kCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

struct Transfer {
  std::string body;
  size_t maxBodyBytes = 0;
  bool overLimit = false;
};

size_t appendToBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (bytes > transfer->maxBodyBytes - transfer->body.size()) {
    transfer->overLimit = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->body.append(data, bytes);
  return bytes;
}

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

ReadFailure failure(ReadFailure::Kind kind, std::string message) { return ReadFailure{kind, 0, std::move(message)}; }

ReadFailure::Kind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return ReadFailure::Kind::NotAnAddress;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ReadFailure::Kind::RefusedScheme;
    case CURLE_TOO_MANY_REDIRECTS:
      return ReadFailure::Kind::TooManyRedirects;
    case CURLE_OPERATION_TIMEDOUT:
      return ReadFailure::Kind::TimedOut;
    case CURLE_FILESIZE_EXCEEDED:
      return ReadFailure::Kind::TooLarge;
    default:
      return ReadFailure::Kind::ConnectionFailed;
  }
}

long milliseconds(std::chrono::milliseconds duration) { return static_cast<long>(duration.count()); }

}  // namespace

CurlPageReader::CurlPageReader(ReadLimits limits) : limits_(limits) {}

Result<std::string, ReadFailure> CurlPageReader::read(const std::string& address) {
  const std::optional<Url> url = Url::parse(address);
  if (!url) return failure(ReadFailure::Kind::NotAnAddress, "not an address");
  if (!url->isHttp()) return failure(ReadFailure::Kind::RefusedScheme, "only http and https addresses are read");

  std::unique_ptr<CURL, EasyHandleDeleter> handle(kCurlReady ? curl_easy_init() : nullptr);
  if (!handle) return failure(ReadFailure::Kind::ConnectionFailed, "could not start a transfer");
  CURL* curl = handle.get();

  Transfer transfer;
  transfer.maxBodyBytes = limits_.maxBodyBytes;
  const long idleSeconds = static_cast<long>(limits_.idleTimeout.count());

  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits_.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits_.connectTimeout));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(limits_.totalTimeout));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  if (transfer.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
    return failure(ReadFailure::Kind::TooLarge, "body larger than " + std::to_string(limits_.maxBodyBytes) + " bytes");
  }
  if (code != CURLE_OK) return failure(kindOf(code), curl_easy_strerror(code));

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return ReadFailure{ReadFailure::Kind::Status, status, "HTTP status " + std::to_string(status)};
  }
  return std::move(transfer.body);
}

}  // namespace platform::web
