/*
 * Checks many channel pages on the main queue with bounded concurrency and per-host pauses after
 * 429 answers. start builds the check, makes it own itself and posts the first pump. pump starts
 * reads from waiting_ in order, skipping paused hosts. startRead has a page read and extracted off
 * the main queue and posts answered back. answered either re-queues a 429 and pauses its host, or
 * hands the outcome to settle. When every outcome is settled, pump posts finished with the
 * self-reference, which releases the check afterwards.
 */
#include "app/Services/LinkCheck.h"

#include <algorithm>

#include "app/Services/ChannelInfoFetcher.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/SerialQueue.h"
#include "platform/web/Url.h"

namespace wrenfold {
namespace {

// The HTTP status that asks for a pause and a later read.
constexpr long kTooManyRequests = 429;

}  // namespace

void LinkCheck::start(std::vector<Channel> channels, std::shared_ptr<platform::web::PageReader> reader,
                      LinkCheckSettings settings, Progressed progressed, Finished finished) {
  std::shared_ptr<LinkCheck> check(new LinkCheck(std::move(channels), std::move(reader), settings,
                                                 std::move(progressed), std::move(finished)));
  // The check owns itself until pump moves this reference into the finished task.
  check->keepAlive_ = check;
  // Posted rather than called, so finished never runs inside start, even with no channels.
  platform::postToMain([check] { check->pump(); });
}

LinkCheck::LinkCheck(std::vector<Channel> channels, std::shared_ptr<platform::web::PageReader> reader,
                     LinkCheckSettings settings, Progressed progressed, Finished finished)
    : reader_(std::move(reader)),
      settings_(settings),
      progressed_(std::move(progressed)),
      finished_(std::move(finished)),
      started_(platform::MainQueue::shared().monotonicNow()) {
  outcomes_.reserve(channels.size());
  for (Channel& channel : channels) {
    const std::optional<platform::web::Url> address = platform::web::Url::parse(channel.shareLink);
    // An unparsable link gets an empty host; it is settled without a read, so it never pauses
    // anything.
    hosts_.push_back(address ? address->host : std::string());
    waiting_.push_back(outcomes_.size());
    outcomes_.push_back({std::move(channel), std::nullopt, std::nullopt, 0});
  }
}

void LinkCheck::pump() {
  const platform::MonotonicTime now = platform::MainQueue::shared().monotonicNow();
  // Pauses that have ended are dropped first, so their hosts can be read in this pass.
  std::erase_if(pausedHosts_, [&](const auto& paused) { return paused.second <= now; });
  // A concurrency of 0 is treated as 1, so the check always moves forward.
  const size_t places = std::max<size_t>(settings_.concurrency, 1);
  for (auto next = waiting_.begin(); next != waiting_.end() && inFlight_ < places;) {
    const std::string& host = hosts_[*next];
    const bool paused = std::any_of(pausedHosts_.begin(), pausedHosts_.end(),
                                    [&](const auto& entry) { return entry.first == host; });
    if (paused) {
      // A page of a paused host keeps its place; later pages of other hosts may start before it.
      ++next;
      continue;
    }
    const size_t index = *next;
    // startRead may settle an invalid link at once without taking a place, so the loop can go on
    // past it.
    next = waiting_.erase(next);
    startRead(index);
  }
  if (done_ == outcomes_.size()) {
    if (!finished_) return;
    // keepAlive_ is moved into the task and finished_ cleared, so finished runs once and the check
    // is freed after it.
    platform::postToMain([self = std::move(keepAlive_), finished = std::move(finished_)]() mutable {
      finished(std::move(self->outcomes_));
    });
    finished_ = nullptr;
    return;
  }
  // Pages wait only for paused hosts: come back when the first of them may be read.
  if (!waiting_.empty() && inFlight_ < places && !pausedHosts_.empty()) {
    platform::MonotonicTime resume = pausedHosts_.front().second;
    for (const auto& paused : pausedHosts_) resume = std::min(resume, paused.second);
    // Only an earlier wake is posted; a later one already posted still runs and just pumps again.
    if (!wakeAt_ || resume < *wakeAt_) {
      wakeAt_ = resume;
      platform::MainQueue::shared().postAfter((resume - now).count(), [self = keepAlive_, resume] {
        // Cleared only if no earlier wake has replaced this one.
        if (self->wakeAt_ == resume) self->wakeAt_.reset();
        self->pump();
      });
    }
  }
}

void LinkCheck::startRead(size_t index) {
  LinkCheckOutcome& outcome = outcomes_[index];
  const std::string link = outcome.channel.shareLink;
  if (!platform::web::Url::parse(link)) {
    settle(index, std::nullopt, ChannelInfoFailure{ChannelInfoFailure::Kind::NotAnAddress, 0, {}});
    return;
  }
  ++inFlight_;
  // Counted before the answer, so the limit in answered compares reads already made.
  ++outcome.reads;
  // The page is taken apart on a queue of its own, off the main queue, as the fetcher does.
  reader_->readOn(link, platform::SerialQueue::create("LinkCheck.page"),
                  [self = keepAlive_, index, link, order = outcome.channel.order](platform::web::PageReader::Answer answer) {
                    std::optional<ChannelInfo> info;
                    std::optional<ChannelInfoFailure> failure;
                    std::optional<platform::web::ReadFailure> readFailure;
                    if (answer) {
                      auto extracted = extractChannelInfo(std::move(answer).value(), link, order);
                      if (extracted) {
                        info = std::move(extracted).value();
                      } else {
                        failure = extracted.failure();
                      }
                    } else {
                      readFailure = answer.failure();
                      failure = ChannelInfoFailure::fromRead(*readFailure);
                    }
                    platform::postToMain([self, index, readFailure = std::move(readFailure), info = std::move(info),
                                          failure = std::move(failure)]() mutable {
                      self->answered(index, std::move(readFailure), std::move(info), std::move(failure));
                    });
                  });
}

void LinkCheck::answered(size_t index, std::optional<platform::web::ReadFailure> readFailure,
                         std::optional<ChannelInfo> info, std::optional<ChannelInfoFailure> failure) {
  --inFlight_;
  // A 429 is read again while reads < maxReads; with 5, the fifth 429 is settled as a Status
  // failure.
  if (readFailure && readFailure->status == kTooManyRequests && outcomes_[index].reads < settings_.maxReads) {
    const auto asked = readFailure->retryAfter.value_or(settings_.defaultRetryAfter);
    // E.g. Retry-After 900 s with a 600 s limit waits 600 s; no Retry-After waits 5 s by default.
    const double wait = static_cast<double>(std::min(asked, settings_.longestRetryAfter).count());
    const platform::MonotonicTime until = platform::MainQueue::shared().monotonicNow() + platform::Seconds(wait);
    const std::string& host = hosts_[index];
    auto paused = std::find_if(pausedHosts_.begin(), pausedHosts_.end(),
                               [&](const auto& entry) { return entry.first == host; });
    if (paused == pausedHosts_.end()) {
      pausedHosts_.emplace_back(host, until);
    } else {
      // A host already paused keeps the later of the two ends.
      paused->second = std::max(paused->second, until);
    }
    // Put at the front, so it is the first page of its host read after the pause.
    waiting_.insert(waiting_.begin(), index);
    pump();
    return;
  }
  settle(index, std::move(info), std::move(failure));
  pump();
}

void LinkCheck::settle(size_t index, std::optional<ChannelInfo> info, std::optional<ChannelInfoFailure> failure) {
  LinkCheckOutcome& outcome = outcomes_[index];
  outcome.info = std::move(info);
  outcome.failure = std::move(failure);
  ++done_;
  // Counts both gone and failed pages, as the progress reports them.
  if (outcome.failure) ++failures_;
  if (progressed_) {
    LinkCheckProgress progress;
    progress.done = done_;
    progress.total = outcomes_.size();
    progress.failures = failures_;
    progress.elapsed = (platform::MainQueue::shared().monotonicNow() - started_).count();
    // done_ is at least 1 here; e.g. 10 of 40 done after 30 s gives 30 / 10 × 30 = 90 s left.
    progress.secondsLeft = progress.elapsed / static_cast<double>(done_) * static_cast<double>(outcomes_.size() - done_);
    progressed_(progress);
  }
}

}  // namespace wrenfold
