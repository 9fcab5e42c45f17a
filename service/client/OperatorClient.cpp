#include "service/client/OperatorClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "platform/json/JsonValue.h"

namespace service::client {

namespace json = platform::json;

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// `text` cut to at most kMostMessageBytes, between two UTF-8 characters.
std::string bounded(std::string text) {
  if (text.size() <= kMostMessageBytes) return text;
  size_t end = kMostMessageBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "…";
}

}  // namespace

std::optional<std::string> Reply::header(std::string_view name) const {
  std::optional<std::string> value;
  for (const auto& [field, text] : headers) {
    if (!sameName(field, name)) continue;
    value = value ? *value + ", " + text : text;
  }
  return value;
}

std::string Reply::errorMessage() const {
  if (status == 0) return bounded(transportError);
  auto parsed = json::parse(body);
  if (parsed.ok()) {
    if (const std::string* text = parsed.value().findString("error")) return bounded(*text);
    if (const json::Value* error = parsed.value().find("error")) {
      if (const std::string* text = error->findString("message")) return bounded(*text);
    }
  }
  return bounded(body);
}

OperatorClient::OperatorClient(std::string baseUrl, std::string token, size_t mostAnswerBytes)
    : baseUrl_(std::move(baseUrl)), token_(std::move(token)), mostAnswerBytes_(mostAnswerBytes) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

namespace {

// The most header bytes taken, whatever libcurl's own limits: the service sends a few
// headers, the largest a list of at most a hundred paths.
constexpr size_t kMostHeaderBytes = size_t{1} << 20;

struct Collected {
  Reply* reply;
  size_t mostBodyBytes;
  size_t headerBytes = 0;
  bool tooLarge = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* out) {
  auto* collected = static_cast<Collected*>(out);
  const size_t bytes = size * count;
  if (bytes > collected->mostBodyBytes - collected->reply->body.size()) {
    collected->tooLarge = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  collected->reply->body.append(data, bytes);
  return bytes;
}

// libcurl calls this once per header line, the status lines included; a new status line (after
// a 100 Continue) starts the headers over.
size_t collectHeader(char* data, size_t size, size_t count, void* out) {
  auto* collected = static_cast<Collected*>(out);
  Reply* reply = collected->reply;
  collected->headerBytes += size * count;
  if (collected->headerBytes > kMostHeaderBytes) {
    collected->tooLarge = true;
    return 0;
  }
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    reply->headers.clear();
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    reply->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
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
  Collected collected{&reply, mostAnswerBytes_};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (verb != "GET") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &collected);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &collected);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  // A whole directory may take a while to send and import.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  const CURLcode done = curl_easy_perform(curl);
  if (done == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  } else {
    reply.transportError = collected.tooLarge ? "the answer of " + baseUrl_ + " is larger than this client takes (" +
                                                    std::to_string(mostAnswerBytes_) + " bytes of body, " +
                                                    std::to_string(kMostHeaderBytes) + " of headers)"
                                              : "no answer from " + baseUrl_ + ": " + curl_easy_strerror(done);
    reply.body.clear();
    reply.headers.clear();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace service::client
