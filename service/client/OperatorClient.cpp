#include "service/client/OperatorClient.h"

#include <curl/curl.h>

#include "platform/json/JsonValue.h"

namespace service::client {

namespace json = platform::json;

std::string Reply::errorMessage() const {
  if (status == 0) return transportError;
  auto parsed = json::parse(body);
  if (parsed.ok()) {
    if (const std::string* text = parsed.value().findString("error")) return *text;
    if (const json::Value* error = parsed.value().find("error")) {
      if (const std::string* text = error->findString("message")) return *text;
    }
  }
  return body;
}

OperatorClient::OperatorClient(std::string baseUrl, std::string token)
    : baseUrl_(std::move(baseUrl)), token_(std::move(token)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

namespace {
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}
}  // namespace

Reply OperatorClient::call(std::string_view method, std::string_view target, std::string_view body,
                           std::string_view contentType) const {
  Reply reply;
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.transportError = "cannot start libcurl";
    return reply;
  }
  const std::string url = baseUrl_ + std::string(target);
  const std::string verb(method);
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Authorization: Bearer " + token_).c_str());
  headers = curl_slist_append(headers, ("Content-Type: " + std::string(contentType)).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (verb != "GET") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  // A whole directory may take a while to send and import.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  const CURLcode done = curl_easy_perform(curl);
  if (done == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.transportError = std::string("no answer from ") + baseUrl_ + ": " + curl_easy_strerror(done);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace service::client
