/*
 * Answers notification permission requests and shows arriving notifications as banners. A preset
 * or recorded answer is reported through the main queue; otherwise completions wait and only the
 * first one asks a single SystemPrompts question, whose answer is recorded in granted_ and handed
 * to all of them. Delivery depends on the application state: in the background a notification is
 * shown with sound only when authorized, and in the foreground the delegate picks the
 * presentation. show keeps at most one banner, removed by a timer or a tap; a tap activates the
 * application and reports the response to the delegate.
 */
#include "platform/services/permissions/UserNotificationCenter.h"

#include <cstdlib>
#include <utility>

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/DebugLog.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/runtime/Uuid.h"
#include "platform/ui/Application.h"

namespace platform::services {
namespace {

// The error given to every request while the preset answer is error.
const char* const kNotAllowedError = "Notifications are not allowed for this application (UNErrorDomain error 1)";

}  // namespace

UserNotificationCenter& UserNotificationCenter::shared() { return sharedPermission<UserNotificationCenter>(); }

std::optional<UserNotificationCenter::PresetAnswer> UserNotificationCenter::presetFromEnvironment() {
  const char* value = std::getenv("WRENFOLD_NOTIFICATIONS_ANSWER");
  // An empty value counts as unset.
  if (!value || !*value) return std::nullopt;
  const std::string_view text(value);
  if (text == "granted") return PresetAnswer::granted;
  if (text == "denied") return PresetAnswer::denied;
  if (text == "error") return PresetAnswer::error;
  // "ask" is a valid choice and writes no debug line.
  if (text != "ask") {
    DebugLog::write("WRENFOLD_NOTIFICATIONS_ANSWER is none of ask, granted, denied, error:", text,
                    "so the user is asked");
  }
  return std::nullopt;
}

void UserNotificationCenter::requestAuthorization(
    unsigned /*options*/, std::function<void(bool granted, std::optional<ServiceError>)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  // The preset is consulted only until an answer is recorded; the error preset records none, so
  // each request fails again and isAuthorized stays false.
  if (!granted_ && preset_) {
    if (*preset_ == PresetAnswer::error) {
      MainQueue::shared().post([completion = std::move(completion)] { completion(false, ServiceError{kNotAllowedError}); });
      return;
    }
    granted_ = *preset_ == PresetAnswer::granted;
  }
  if (granted_) {
    // The recorded answer is captured by value when the completion is posted.
    MainQueue::shared().post([completion = std::move(completion), granted = *granted_] { completion(granted, std::nullopt); });
    return;
  }
  waiting_.push_back(std::move(completion));
  // Only the first waiting completion asks; later ones share its answer.
  if (waiting_.size() > 1) return;
  SystemQuestion question{"“" + prompts_->applicationName() + "” Would Like to Send You Notifications",
                          "Notifications may include alerts, sounds, and icon badges. These can be configured in Settings.",
                          {"Don’t Allow", "Allow"},
                          1};
  prompts_->ask(std::move(question), bindWeak(
                                         [](UserNotificationCenter& self, size_t answer) {
                                           // Index 1 is "Allow"; any other index refuses.
                                           self.answered(answer == 1, std::nullopt);
                                         },
                                         this));
}

void UserNotificationCenter::answered(bool granted, std::optional<ServiceError> error) {
  granted_ = granted;
  // waiting_ is swapped out first, so a completion that requests again finds granted_ set and is
  // answered through the main queue.
  for (auto& completion : std::exchange(waiting_, {})) completion(granted, error);
}

void UserNotificationCenter::deliver(UserNotification notification) {
  PLATFORM_CHECK_MAIN_THREAD();
  // Outside the foreground the delegate is not asked; the notification is shown with sound, but
  // only with permission.
  if (ui::Application::shared().state() != ui::Application::State::Active) {
    if (isAuthorized()) show(notification, true);
    return;
  }
  auto delegate = delegate_.lock();
  // Without a delegate a foreground notification is not shown at all.
  if (!delegate) return;
  delegate->willPresentNotification(*this, notification,
                                    bindWeak(
                                        [notification](UserNotificationCenter& self, unsigned presentation) {
                                          // Only the alert or banner bit makes it visible; the
                                          // sound bit alone shows nothing. Example: kSound|kList
                                          // (10) is not visible, while kBanner|kSound (18) shows
                                          // it with sound.
                                          const bool visible = presentation & (presentation::kAlert | presentation::kBanner);
                                          if (visible && self.isAuthorized()) {
                                            self.show(notification, presentation & presentation::kSound);
                                          }
                                        },
                                        this));
}

void UserNotificationCenter::deliverPush(const PushMessage& message) {
  PLATFORM_CHECK_MAIN_THREAD();
  UserNotification notification;
  notification.title = message.title;
  notification.body = message.body;
  notification.userInfo = message.data;
  // A non-string id is used in its serialised form, or left empty when serialising gives nothing.
  if (const json::Value* id = message.data.find("gcm.message_id")) {
    notification.identifier = id->asString() ? *id->asString() : json::serialize(*id).value_or("");
  }
  // An empty or missing id gets a fresh UUID, so every delivered push has an identifier.
  if (notification.identifier.empty()) notification.identifier = makeUuid();
  // Replaces any "aps" entry already present in the message's data.
  notification.userInfo.set(
      "aps", json::Value::object({{"alert", json::Value::object({{"title", json::Value::string(message.title)},
                                                                 {"body", json::Value::string(message.body)}})},
                                  {"sound", json::Value::string("default")}}));
  deliver(std::move(notification));
}

void UserNotificationCenter::show(const UserNotification& notification, bool sound) {
  auto window = ui::Application::shared().keyWindow();
  auto top = window ? window->topmostViewController() : nullptr;
  // With no key window or no topmost screen, the notification is dropped silently.
  if (!top) return;
  // Only one banner at a time: a newer one removes the previous one.
  if (auto old = banner_.lock()) old->removeFromSuperview();
  // The banner does not exist yet when its tap closure is made, so the closure reaches it through
  // this shared weak slot, filled just after. Holding it weakly keeps the banner from owning
  // itself through its own closure.
  auto holder = std::make_shared<std::weak_ptr<NotificationBannerView>>();
  auto banner = std::make_shared<NotificationBannerView>(prompts_->applicationName(), notification, sound,
                                                         bindWeak(
                                                             [holder](UserNotificationCenter& self) {
                                                               if (auto tapped = holder->lock()) self.tapped(tapped);
                                                             },
                                                             this));
  *holder = banner;
  banner_ = banner;
  top->view()->addSubview(banner);
  // The timer targets this banner, not banner_, so it never removes a newer banner shown
  // meanwhile.
  MainQueue::shared().postAfter(kBannerSeconds, [holder] {
    if (auto shown = holder->lock()) shown->removeFromSuperview();
  });
}

void UserNotificationCenter::tapped(const std::shared_ptr<NotificationBannerView>& banner) {
  banner->removeFromSuperview();
  auto& application = ui::Application::shared();
  // A tap on a banner shown in the background brings the application to the foreground before the
  // delegate hears of it.
  if (application.state() != ui::Application::State::Active) application.becomeActive();
  if (auto delegate = delegate_.lock()) {
    // The response carries the default action, and its completion does nothing.
    delegate->didReceiveNotificationResponse(*this, UserNotificationResponse{banner->notification()}, [] {});
  }
}

}  // namespace platform::services
