/*
 * Tracks the application's active state and the addresses it hands to other applications. open
 * decides from the address's scheme whether it is handled, records a HandOff and posts a
 * notification at once. It reports the result later on the main queue. The handled-scheme set
 * starts with four schemes and is changed through setSchemeHandled.
 */
#include "platform/ui/Application.h"

#include <cctype>

#include "platform/json/JsonValue.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/ui/NotificationCenter.h"
#include "platform/web/Url.h"

namespace platform::ui {

Application::Application() : handledSchemes_{"http", "https", "mailto", "tg"} {}

Application& Application::shared() {
  // The instance is created on first use and never deleted, so it stays valid through static
  // destruction.
  static auto* application = new Application();
  return *application;
}

std::string Application::schemeOf(std::string_view address) {
  auto url = web::Url::parse(address);
  return url ? url->scheme : std::string();
}

bool Application::canOpen(std::string_view address) const {
  const std::string scheme = schemeOf(address);
  return !scheme.empty() && handledSchemes_.count(scheme) != 0;
}

void Application::setSchemeHandled(const std::string& scheme, bool handled) {
  PLATFORM_CHECK_MAIN_THREAD();
  std::string lower;
  // Schemes are stored lower-cased, so "TG" and "tg" name the same entry.
  for (char c : scheme) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (handled) {
    handledSchemes_.insert(lower);
  } else {
    handledSchemes_.erase(lower);
  }
}

void Application::open(const std::string& address, std::map<std::string, std::string> options,
                       std::function<void(bool)> completion) {
  PLATFORM_CHECK_MAIN_THREAD();
  const bool handled = canOpen(address);
  // Unhandled addresses are recorded too, with handled set to false.
  handOffs_.push_back({address, std::move(options), handled, MainQueue::shared().now()});
  NotificationCenter::shared().post(
      kDidHandOffNotification,
      json::Value::object({{"address", json::Value::string(address)}, {"handled", json::Value::boolean(handled)}}));
  if (completion) postToMain([completion = std::move(completion), handled] { completion(handled); });
}

void Application::becomeActive() {
  PLATFORM_CHECK_MAIN_THREAD();
  if (state_ == State::Active) return;
  state_ = State::Active;
  NotificationCenter::shared().post(kDidBecomeActiveNotification);
}

void Application::resignActive() {
  PLATFORM_CHECK_MAIN_THREAD();
  if (state_ != State::Active) return;
  // The notification goes out before the state changes, so observers still see Active.
  NotificationCenter::shared().post(kWillResignActiveNotification);
  state_ = State::Inactive;
}

}  // namespace platform::ui
