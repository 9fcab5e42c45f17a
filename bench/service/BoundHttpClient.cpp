#include "bench/service/BoundHttpClient.h"

#include <curl/curl.h>

#include <chrono>

#include "platform/json/JsonValue.h"

namespace bench {
namespace {

size_t collectBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

size_t collectEtag(char* data, size_t size, size_t count, void* out) {
  std::string_view line(data, size * count);
  if (line.size() > 5 && (line.substr(0, 5) == "ETag:" || line.substr(0, 5) == "etag:")) {
    line.remove_prefix(5);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    *static_cast<std::string*>(out) = std::string(line);
  }
  return size * count;
}

int checkStop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return stop && static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

}  // namespace

BoundHttpClient::BoundHttpClient(Options options) : options_(std::move(options)), curl_(curl_easy_init()) {}

BoundHttpClient::~BoundHttpClient() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

CallResult BoundHttpClient::call(const std::string& method, const std::string& url, const std::string& body,
                                 const std::vector<std::string>& headers) {
  CURL* curl = static_cast<CURL*>(curl_);
  CallResult result;
  curl_easy_reset(curl);
  curl_slist* fields = nullptr;
  if (!body.empty()) fields = curl_slist_append(fields, "Content-Type: application/json");
  // Sent whole at once, as a client that does not wait for the service's leave would.
  fields = curl_slist_append(fields, "Expect:");
  for (const auto& header : headers) fields = curl_slist_append(fields, header.c_str());
  const std::string source = "host!" + options_.sourceAddress;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_INTERFACE, source.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
  if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectEtag);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.etag);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options_.timeoutMillis);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  if (options_.freshConnections) {
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  }
  if (options_.stop) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkStop);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options_.stop));
  }
  const auto start = std::chrono::steady_clock::now();
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  result.millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  curl_slist_free_all(fields);
  return result;
}

std::string signUp(BoundHttpClient& client, const std::string& serviceUrl, long* status) {
  const CallResult answer =
      client.call("POST", serviceUrl + "/v1/accounts:signUp?key=bench", R"({"returnSecureToken":true})");
  if (status) *status = answer.status;
  if (answer.status != 200) return {};
  auto parsed = platform::json::parse(answer.body);
  const std::string* token = parsed.ok() ? parsed.value().findString("idToken") : nullptr;
  return token ? *token : std::string();
}

}  // namespace bench
