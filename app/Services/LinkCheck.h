#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/Models/Channel.h"
#include "app/Services/ChannelInfo.h"
#include "app/Services/ChannelInfoFailure.h"
#include "platform/runtime/Clock.h"
#include "platform/web/PageReader.h"

namespace wrenfold {

// What one channel's page said.
struct LinkCheckOutcome {
  Channel channel;
  std::optional<ChannelInfo> info;            // the page names the channel
  std::optional<ChannelInfoFailure> failure;  // it does not, or could not be read; exactly one of the two
  int reads = 0;                              // how often the page was read (answers 429 read again)

  // The page was read and names no channel (ChannelInfoFailure::channelIsGone).
  bool isGone() const { return failure && failure->channelIsGone(); }
  // The page could not be read: nothing is known of the channel.
  bool isFailed() const { return failure && !failure->channelIsGone(); }
};

// How far a check has come.
struct LinkCheckProgress {
  size_t done = 0;
  size_t total = 0;
  size_t failures = 0;   // pages gone or failed so far
  double elapsed = 0;    // seconds since the start
  std::optional<double> secondsLeft;  // from the pace so far; none before the first answer
};

struct LinkCheckSettings {
  // Reads in flight at once, over all hosts (at least 1).
  size_t concurrency = 4;
  // Reads of one page answered 429 before it counts as failed.
  int maxReads = 5;
  // The wait after a 429 that names none, and the longest wait taken whatever it names.
  std::chrono::seconds defaultRetryAfter{5};
  std::chrono::seconds longestRetryAfter{600};
};

// Reads every channel's page politely and says what each one names: at most `concurrency`
// reads in flight; a page answered 429 is read again later, and no page of its host is started
// before the wait the answer asked for (Retry-After) has passed. It changes nothing: no cache,
// no directory.
//
// Main queue only: start() and every callback run there; pages are read by `reader` and
// their details extracted on background queues. The check keeps itself alive until `finished`
// has run.
class LinkCheck : public std::enable_shared_from_this<LinkCheck> {
 public:
  using Progressed = std::function<void(const LinkCheckProgress&)>;
  // The outcomes, one per channel, in the order given.
  using Finished = std::function<void(std::vector<LinkCheckOutcome>)>;

  // Starts the check and returns at once. `progressed` runs after each page's outcome (may be
  // empty); `finished` runs exactly once, after the last (inside a later task, also for no
  // channels). A link that is no address fails without a read.
  static void start(std::vector<Channel> channels, std::shared_ptr<platform::web::PageReader> reader,
                    LinkCheckSettings settings, Progressed progressed, Finished finished);

 private:
  struct Page;

  LinkCheck(std::vector<Channel> channels, std::shared_ptr<platform::web::PageReader> reader,
            LinkCheckSettings settings, Progressed progressed, Finished finished);

  // Starts reads while places are free and a page's host may be read; arranges to be called
  // again when the next paused host may be.
  void pump();
  void startRead(size_t index);
  void answered(size_t index, std::optional<platform::web::ReadFailure> readFailure, std::optional<ChannelInfo> info,
                std::optional<ChannelInfoFailure> failure);
  // Records the outcome of a page and reports progress; starts nothing.
  void settle(size_t index, std::optional<ChannelInfo> info, std::optional<ChannelInfoFailure> failure);

  std::vector<LinkCheckOutcome> outcomes_;
  std::vector<std::string> hosts_;  // of each channel's link
  std::shared_ptr<platform::web::PageReader> reader_;
  const LinkCheckSettings settings_;
  Progressed progressed_;
  Finished finished_;

  std::vector<size_t> waiting_;  // channels not read yet or to be read again, in order
  size_t inFlight_ = 0;
  size_t done_ = 0;
  size_t failures_ = 0;
  platform::MonotonicTime started_;
  std::vector<std::pair<std::string, platform::MonotonicTime>> pausedHosts_;  // host, until when
  std::optional<platform::MonotonicTime> wakeAt_;                             // a pump() is posted for then
  std::shared_ptr<LinkCheck> keepAlive_;
};

}  // namespace wrenfold
