/*
 * Checks the address, then gives the loop a transfer. The transfer's set-up configures the easy
 * handle, and its end turns the libcurl result into the reader's answer. One shared Transfer per
 * read carries the growing body and the over-limit flag between the write callback and answerOf().
 * Every completion, refused addresses included, runs on the loop's thread.
 */
#include "platform/web/CurlPageReader.h"

#include "platform/web/CurlTransferLoop.h"
#include "platform/web/Url.h"

namespace platform::web {
namespace {

struct Transfer {
  std::string body;
  size_t maxBodyBytes = 0;
  bool overLimit = false;
};

size_t appendToBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  // Compared against the room left rather than by adding sizes. With a 1000-byte limit and 900
  // bytes held, a 200-byte chunk exceeds the 100 left and aborts the transfer.
  if (bytes > transfer->maxBodyBytes - transfer->body.size()) {
    // libcurl reports this abort as a write error; the flag lets answerOf() name it TooLarge
    // instead.
    transfer->overLimit = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->body.append(data, bytes);
  return bytes;
}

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

void setUpTransfer(CURL* curl, const std::string& address, const ReadLimits& limits, Transfer& transfer) {
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.maxRedirects);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.connectTimeout));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(limits.totalTimeout));
  // With a floor of 1 byte per second held over the idle time, a stalled transfer ends as a
  // timeout.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.idleTimeout.count()));
  // An empty string asks for every encoding libcurl can decode, so bodies arrive already decoded.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // Lets libcurl refuse early a body whose announced size is already too large.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes));
  // Reads of one host started together wait for a connection that can carry them all
  // (HTTP/2) rather than each opening its own.
  curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
}

PageReader::Answer answerOf(CURL* curl, CURLcode code, Transfer& transfer, const ReadLimits& limits) {
  if (transfer.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
    return failure(ReadFailure::Kind::TooLarge, "body larger than " + std::to_string(limits.maxBodyBytes) + " bytes");
  }
  // The loop passes this code, with a null handle, for reads it ends before they finish.
  if (code == CURLE_ABORTED_BY_CALLBACK) {
    return failure(ReadFailure::Kind::ConnectionFailed, "the reader was closed before the read ended");
  }
  if (code != CURLE_OK || !curl) return failure(kindOf(code), curl_easy_strerror(code));

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Any status outside 200–299 fails. A 503 with a Retry-After of 120 gives a Status failure
  // carrying 503 and 120 seconds.
  if (status < 200 || status > 299) {
    ReadFailure refused{ReadFailure::Kind::Status, status, "HTTP status " + std::to_string(status), std::nullopt};
    // libcurl reads both forms of the header (seconds, or a date); 0 when there is none.
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0) {
      refused.retryAfter = std::chrono::seconds(retryAfter);
    }
    return refused;
  }
  return std::move(transfer.body);
}

}  // namespace

CurlPageReader::CurlPageReader(ReadLimits limits, size_t maxReadsInFlight)
    : limits_(limits), loop_(std::make_unique<CurlTransferLoop>(maxReadsInFlight)) {}

CurlPageReader::~CurlPageReader() = default;

void CurlPageReader::startRead(const std::string& address, Completion completion) {
  const std::optional<Url> url = Url::parse(address);
  if (!url || !url->isHttp()) {
    ReadFailure refused = url ? failure(ReadFailure::Kind::RefusedScheme, "only http and https addresses are read")
                              : failure(ReadFailure::Kind::NotAnAddress, "not an address");
    // Posted rather than called, so the completion never runs inside startRead() and always runs
    // on the loop's thread.
    loop_->post([completion = std::move(completion), refused = std::move(refused)] { completion(refused); });
    return;
  }
  // Shared by both closures, so the body outlives set-up and stays readable until the completion
  // has run.
  auto transfer = std::make_shared<Transfer>();
  transfer->maxBodyBytes = limits_.maxBodyBytes;
  loop_->start({
      [address, limits = limits_, transfer](CURL* curl) { setUpTransfer(curl, address, limits, *transfer); },
      [limits = limits_, transfer, completion = std::move(completion)](CURL* curl, CURLcode code) {
        completion(answerOf(curl, code, *transfer, limits));
      },
  });
}

}  // namespace platform::web
