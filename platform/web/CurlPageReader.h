#pragma once

#include "platform/web/PageReader.h"

namespace platform::web {

// Reads over HTTP and HTTPS with libcurl: one easy handle per read, on the calling thread.
// Only http and https are spoken, also across redirects; TLS peers are verified; compressed
// bodies are decoded, and the body limit counts the decoded bytes.
class CurlPageReader final : public PageReader {
 public:
  explicit CurlPageReader(ReadLimits limits = {});

  Result<std::string, ReadFailure> read(const std::string& address) override;

  const ReadLimits& limits() const { return limits_; }

 private:
  const ReadLimits limits_;
};

}  // namespace platform::web
