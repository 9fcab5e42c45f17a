#include "platform/services/hosted/RetryAfter.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

namespace platform::services {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::optional<double> retryAfterSeconds(std::string_view header, TimeStamp now) {
  const std::string_view text = trimmed(header);
  if (text.empty() || text.size() > 64) return std::nullopt;
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Digits past what an hour needs cannot make the wait shorter: no overflow to fear.
    double seconds = 0;
    for (char c : text) {
      seconds = std::min(seconds * 10 + (c - '0'), kLongestRetryAfterSeconds);
    }
    return seconds;
  }
  // An HTTP date is letters, digits, spaces, commas, colons and dashes; curl_getdate reads
  // every form HTTP allows and answers -1 for anything else.
  if (!std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == ',' ||
               c == ':' || c == '-';
      })) {
    return std::nullopt;
  }
  if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  const std::string date(text);
  const time_t at = curl_getdate(date.c_str(), nullptr);
  if (at == -1) return std::nullopt;
  return std::clamp(static_cast<double>(at) - now, 0.0, kLongestRetryAfterSeconds);
}

}  // namespace platform::services
