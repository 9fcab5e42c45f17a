/*
 * Turns statuses into names, reads a preset answer from the environment, and gates the tracking
 * request. A status already known, or a preset while none is known, is reported through the main
 * queue. Otherwise completions wait in waiting_, and only the first one puts a single question to
 * SystemPrompts; its answer becomes status_ and is handed to every waiting completion.
 */
#include "platform/services/permissions/TrackingAuthorization.h"

#include <cstdlib>
#include <utility>

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ThreadCheck.h"

namespace platform::services {

std::string_view trackingStatusName(TrackingAuthorizationStatus status) {
  switch (status) {
    case TrackingAuthorizationStatus::restricted: return "restricted";
    case TrackingAuthorizationStatus::denied: return "denied";
    case TrackingAuthorizationStatus::authorized: return "authorized";
    // Covers notDetermined and any value outside the named ones.
    default: return "notDetermined";
  }
}

TrackingAuthorization& TrackingAuthorization::shared() { return sharedPermission<TrackingAuthorization>(); }

std::optional<TrackingAuthorizationStatus> TrackingAuthorization::presetFromEnvironment() {
  const char* value = std::getenv("WRENFOLD_TRACKING_ANSWER");
  if (!value || !*value || std::string_view(value) == "ask") return std::nullopt;
  // Matching against trackingStatusName keeps the accepted strings equal to those names;
  // notDetermined is not offered, so no value can preset it.
  for (Status status : {Status::authorized, Status::denied, Status::restricted}) {
    if (trackingStatusName(status) == value) return status;
  }
  DebugLog::write("WRENFOLD_TRACKING_ANSWER is none of ask, authorized, denied, restricted:", value,
                  "so the user is asked");
  return std::nullopt;
}

void TrackingAuthorization::requestAuthorization(std::function<void(Status)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  // The preset is consulted only while the status is undetermined and then sticks as the status,
  // so a later setPresetAnswer no longer changes it.
  if (status_ == Status::notDetermined && preset_) status_ = *preset_;
  if (status_ != Status::notDetermined) {
    // Posted rather than called, so the completion runs after this call returns even when the
    // answer is already known.
    MainQueue::shared().post([completion = std::move(completion), status = status_] { completion(status); });
    return;
  }
  waiting_.push_back(std::move(completion));
  // Example: three requests before the user answers queue three completions, but only the first
  // asks; all three get the one answer.
  if (waiting_.size() > 1) return;
  SystemQuestion question{"Allow “" + prompts_->applicationName() +
                              "” to track your activity across other companies’ apps and websites?",
                          usageDescription_,
                          {"Ask App Not to Track", "Allow"},
                          1};
  prompts_->ask(std::move(question), bindWeak(
                                         [](TrackingAuthorization& self, size_t answer) {
                                           // Index 1 is "Allow", also the preferred button; any
                                           // other index counts as denied.
                                           self.answered(answer == 1 ? Status::authorized : Status::denied);
                                         },
                                         this));
}

void TrackingAuthorization::answered(Status status) {
  status_ = status;
  // waiting_ is emptied before the completions run and status_ is already set, so a completion
  // that requests again is answered through the main queue rather than joining this round. These
  // completions run directly, inside the answer.
  for (auto& completion : std::exchange(waiting_, {})) completion(status);
}

}  // namespace platform::services
