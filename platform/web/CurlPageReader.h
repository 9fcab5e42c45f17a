#pragma once

#include <cstddef>
#include <memory>

#include "platform/web/PageReader.h"

namespace platform::web {

class CurlTransferLoop;

// Reads over HTTP and HTTPS with libcurl. All reads of one reader run on one thread of its own
// through one multi handle (CurlTransferLoop): they share connections, name lookups and TLS
// sessions, and a read waiting on the network holds no thread. Only http and https are
// spoken, also across redirects; TLS peers are verified; compressed bodies are decoded, and
// the body limit counts the decoded bytes.
//
// At most `maxReadsInFlight` reads run at once (0: no bound). Reads started beyond it wait
// their turn, in order, and their ReadLimits deadlines start when they do: a polite reader of
// many pages of one site keeps a few in flight.
class CurlPageReader final : public PageReader {
 public:
  explicit CurlPageReader(ReadLimits limits = {}, size_t maxReadsInFlight = 0);
  ~CurlPageReader() override;

  void startRead(const std::string& address, Completion completion) override;

  const ReadLimits& limits() const { return limits_; }

 private:
  const ReadLimits limits_;
  std::unique_ptr<CurlTransferLoop> loop_;
};

}  // namespace platform::web
