#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/web/Result.h"

namespace platform::web {

// Limits every read keeps, so that an address typed by a user or found in a page cannot make
// the program read forever, fill its memory or leave the web.
struct ReadLimits {
  // A body longer than this (after any content decoding) fails the read.
  size_t maxBodyBytes = 8 * 1024 * 1024;
  // Redirects followed before the read fails; each must lead to http or https again.
  long maxRedirects = 10;
  // A connection that delivers nothing for this long fails the read; so does a connect that
  // takes longer.
  std::chrono::seconds idleTimeout{60};
};

// A plain, blocking read of the whole body at an address: no extra headers, no
// authentication. Implementations are thread-safe: any number of threads may read at once,
// each blocking only itself.
class PageReader {
 public:
  virtual ~PageReader() = default;

  // The body at `address` when the address is http or https (by Url::parse), the transfer
  // completes within the limits and the final status is 2xx; otherwise a failure saying why.
  // Blocks the calling thread; never call it on the main thread.
  virtual Result<std::string> read(const std::string& address) = 0;

  // The platform's default reader (libcurl with the default ReadLimits), created on first use
  // and kept for the life of the process.
  static std::shared_ptr<PageReader> platformDefault();
};

}  // namespace platform::web
