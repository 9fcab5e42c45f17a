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

}  // namespace

CurlPageReader::CurlPageReader(ReadLimits limits) : limits_(limits) {}

Result<std::string> CurlPageReader::read(const std::string& address) {
  const std::optional<Url> url = Url::parse(address);
  if (!url) return Failure{"not an address"};
  if (!url->isHttp()) return Failure{"only http and https addresses are read"};

  std::unique_ptr<CURL, EasyHandleDeleter> handle(kCurlReady ? curl_easy_init() : nullptr);
  if (!handle) return Failure{"could not start a transfer"};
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
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, idleSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  if (transfer.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
    return Failure{"body larger than " + std::to_string(limits_.maxBodyBytes) + " bytes"};
  }
  if (code != CURLE_OK) return Failure{curl_easy_strerror(code)};

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return Failure{"HTTP status " + std::to_string(status)};
  return std::move(transfer.body);
}

}  // namespace platform::web
