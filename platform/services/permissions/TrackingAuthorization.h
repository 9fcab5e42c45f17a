#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/permissions/SystemPrompts.h"

namespace platform::services {

enum class TrackingAuthorizationStatus { notDetermined, restricted, denied, authorized };
std::string_view trackingStatusName(TrackingAuthorizationStatus status);

// The system's permission to track the user across other companies' applications. The
// first request asks the user (a SystemPrompts question: "Ask App Not to Track" or "Allow");
// once answered, the answer stands for the rest of the process and later requests get it
// without asking.
//
// Until the user answers, a setting may answer in their place (runs without a page, such as
// `--print`, and tests): the preset answer, when there is one, is given at once and no question
// is shown. Its default comes from $WRENFOLD_TRACKING_ANSWER: "authorized", "denied" or
// "restricted"; "ask", unset or anything else asks (an unknown value also writes a debug line).
//
// Made with std::make_shared; completions hold it weakly. Main thread only.
class TrackingAuthorization : public std::enable_shared_from_this<TrackingAuthorization> {
 public:
  using Status = TrackingAuthorizationStatus;

  // Over SystemPrompts::shared(), preset from the environment; never destroyed.
  static TrackingAuthorization& shared();
  explicit TrackingAuthorization(std::shared_ptr<SystemPrompts> prompts) : prompts_(std::move(prompts)) {}

  static std::optional<Status> presetFromEnvironment();
  void setPresetAnswer(std::optional<Status> answer) { preset_ = answer; }
  // The message under the question: why the application asks.
  void setUsageDescription(std::string text) { usageDescription_ = std::move(text); }

  Status status() const { return status_; }

  // `completion` runs later on the main queue with the answer (also when it was known).
  // Requests made while the question is open all get its answer.
  void requestAuthorization(std::function<void(Status)> completion);

 private:
  void answered(Status status);

  std::shared_ptr<SystemPrompts> prompts_;
  std::optional<Status> preset_;
  std::string usageDescription_;
  Status status_ = Status::notDetermined;
  std::vector<std::function<void(Status)>> waiting_;
};

}  // namespace platform::services
