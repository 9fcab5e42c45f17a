#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/Services/ChannelInfo.h"
#include "app/Services/ChannelInfoFailure.h"
#include "platform/runtime/Result.h"

namespace wrenfold {

// Reads a channel's details from its public web preview page. Stateless: never instantiated,
// and it does not de-duplicate (two fetches of one link read the page twice).
class ChannelInfoFetcher {
 public:
  // Receives the record, or nothing and beside it why: exactly one of the two is present.
  using Completion = std::function<void(std::optional<ChannelInfo> info, std::optional<ChannelInfoFailure> failure)>;

  ChannelInfoFetcher() = delete;

  // Returns at once. The work runs on a new serial queue of its own labelled
  // "ChannelInfoFetcher.queue", and `completion` is called exactly once ON THAT QUEUE, not on
  // the main queue: callers move to the main queue before touching a cache or a screen. The
  // queue runs on the shared background threads and holds none while the page downloads: any
  // number of fetches run at once, their reads over shared connections, their extractions
  // side by side on the cores.
  //
  // `link` is used as an address without any change (no trimming, no scheme added). The
  // record is delivered when the page reads and has a non-empty title; `shareLink` is `link`
  // as passed, `username` the last component of its path, `order` copied. Otherwise nothing
  // is delivered, with the failure: silently when `link` is not an address (by Url::parse),
  // and after the debug line "API Failing" when the page cannot be read (any failed read, a
  // body that is not UTF-8, markup the parser refuses) or has no title text. The page is read
  // by PageReader::platformDefault(), within its ReadLimits.
  static void fetchChannelInfo(const std::string& link, int64_t order, Completion completion);
};

// The extraction step of a fetch, on a page already read from `link`: the record when `page`
// is UTF-8 the parser accepts and has a non-empty title, else why not (NotUtf8, TooLarge,
// TooDeep, NoTitle; NotAnAddress when `link` is none). Writes no log line; runs on the calling
// thread.
platform::Result<ChannelInfo, ChannelInfoFailure> extractChannelInfo(std::string page, const std::string& link,
                                                                          int64_t order);

}  // namespace wrenfold
