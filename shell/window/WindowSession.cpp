/*
 * Numbers the window's tree document. Each publish collects hand-offs, then builds and serializes
 * the document. Only when the text differs from the last one does it take the next version and go
 * to the channel, with a change message when both documents could be taken apart. Events and the
 * repeating watch both end in publish.
 */
#include "shell/window/WindowSession.h"

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ThreadCheck.h"

namespace shell {

WindowSession::WindowSession(std::shared_ptr<platform::ui::Window> window, platform::ui::Application& application,
                             ServedFiles& files, TreeChannel& channel, EventApplier::UploadLookup uploads)
    : window_(std::move(window)), application_(application), channel_(channel), builder_(files),
      applier_(*window_, application, std::move(uploads), &placements_) {}

EventOutcome WindowSession::handleEvent(std::string_view body) {
  PLATFORM_CHECK_MAIN_THREAD();
  EventOutcome outcome = applier_.apply(body);
  if (!outcome.applied()) platform::DebugLog::write("shell: event refused", outcome.status, outcome.message);
  // Published even when the event was refused, so the page still gets the current state.
  publish();
  return outcome;
}

uint64_t WindowSession::publish() {
  PLATFORM_CHECK_MAIN_THREAD();
  handOffs_.collect(application_, *window_);
  const auto document = builder_.build(*window_, handOffs_, application_.state());
  auto text = platform::json::serialize(document);
  if (!text) {
    // A view described a number that is not finite: a toolkit fault, but not the page's.
    platform::DebugLog::write("shell: the window's state holds a number that is not finite");
    return version_;
  }
  // An unchanged text keeps its version but records the placements again; the version_ test lets
  // the first document through.
  if (version_ != 0 && *text == lastBody_) {
    placements_.record(version_, *window_);
    return version_;
  }
  lastBody_ = std::move(*text);
  auto flat = flattenTree(document);
  std::shared_ptr<const std::string> changes;
  // There are no changes on the first version or when either document could not be taken apart, so
  // only the whole text goes out.
  if (flat && lastFlat_ && version_ != 0) {
    changes = std::make_shared<const std::string>(changeMessage(*lastFlat_, *flat, version_, version_ + 1));
  }
  lastFlat_ = std::move(flat);
  ++version_;
  placements_.record(version_, *window_);
  // {"version":N, then the document's own members.
  auto json = std::make_shared<std::string>("{\"version\":" + std::to_string(version_));
  // The body is an object, so dropping its leading '{' splices the version in; "{}" gives
  // {"version":N} with no comma.
  if (lastBody_.size() > 2) *json += ",";
  json->append(lastBody_, 1);
  latestJson_ = json;
  channel_.publish({version_, std::move(json), std::move(changes)});
  return version_;
}

void WindowSession::watch(std::chrono::milliseconds interval) {
  publish();
  scheduleWatch(interval);
}

void WindowSession::scheduleWatch(std::chrono::milliseconds interval) {
  // The interval is passed as seconds (250 ms becomes 0.25), and each run posts the next, so every
  // watch call keeps one task pending.
  platform::MainQueue::shared().postAfter(std::chrono::duration<double>(interval).count(),
                                          platform::bindWeak(
                                              [interval](WindowSession& session) {
                                                session.publish();
                                                session.scheduleWatch(interval);
                                              },
                                              this));
}

}  // namespace shell
