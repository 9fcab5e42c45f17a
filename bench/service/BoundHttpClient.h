#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace bench {

// What one call gave: the status (0 when no answer came: refused, closed, timed out or
// stopped), the body, the ETag, and how long the call took.
struct CallResult {
  long status = 0;
  std::string body;
  std::string etag;
  double millis = 0;
};

// An HTTP/1.1 client (libcurl) whose connections come from one local address, so that the
// service sees each simulated client as an address of its own (Linux routes all of 127/8 to
// loopback). One call at a time; not thread-safe. By default it keeps its connection alive
// between calls; `freshConnections` opens a new one for every call and closes it after.
class BoundHttpClient {
 public:
  struct Options {
    std::string sourceAddress = "127.0.0.1";
    bool freshConnections = false;
    long timeoutMillis = 10000;
    // When set, a call in progress ends (status 0) soon after it becomes true.
    const std::atomic<bool>* stop = nullptr;
  };

  explicit BoundHttpClient(Options options);
  ~BoundHttpClient();
  BoundHttpClient(const BoundHttpClient&) = delete;
  BoundHttpClient& operator=(const BoundHttpClient&) = delete;

  // Sends `body` (when not empty) as application/json, with `headers` ("Name: value") and
  // Accept-Encoding offering gzip, as the application does. Never throws.
  CallResult call(const std::string& method, const std::string& url, const std::string& body = {},
                  const std::vector<std::string>& headers = {});

 private:
  Options options_;
  void* curl_;
};

// Signs up an anonymous account (POST /v1/accounts:signUp) and returns its ID token, or ""
// with `status` set to the answer's status when there is none.
std::string signUp(BoundHttpClient& client, const std::string& serviceUrl, long* status = nullptr);

}  // namespace bench
