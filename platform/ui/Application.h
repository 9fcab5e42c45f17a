#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/Clock.h"

namespace platform::ui {

class Window;

// Something the application handed to the system: an address to open in another
// application (a tg:// link, a mail route, a store page). The shell lists these and passes
// the handled ones to the browser.
struct HandOff {
  std::string address;
  std::map<std::string, std::string> options;
  bool handled = false;  // whether some application takes the address's scheme
  TimeStamp at = 0;      // on the main queue's clock
};

// The running application as the system sees it: its key window, whether it is active, and
// the hand-off of addresses to other applications. Main thread only.
class Application {
 public:
  enum class State { Inactive, Active, Background };

  // Notifications posted on NotificationCenter::shared().
  static constexpr const char* kDidBecomeActiveNotification = "ApplicationDidBecomeActive";
  static constexpr const char* kWillResignActiveNotification = "ApplicationWillResignActive";
  // userInfo: {"address": text, "handled": bool}.
  static constexpr const char* kDidHandOffNotification = "ApplicationDidHandOff";

  static Application& shared();

  // The scheme of `address` ("tg" for "tg://resolve?domain=x"), lower-cased; empty when the
  // text is not an absolute address (web::Url::parse).
  static std::string schemeOf(std::string_view address);

  // Whether some application takes addresses of this one's scheme. By default http, https,
  // mailto and tg are taken (the browser passes them on); change with setSchemeHandled.
  bool canOpen(std::string_view address) const;
  void setSchemeHandled(const std::string& scheme, bool handled);

  // Hands `address` to the system and records it. The completion, if any, runs later on the
  // main queue with whether an application took it.
  void open(const std::string& address, std::map<std::string, std::string> options = {},
            std::function<void(bool opened)> completion = {});
  const std::vector<HandOff>& handOffs() const { return handOffs_; }
  void clearHandOffs() { handOffs_.clear(); }

  State state() const { return state_; }
  // Moves to Active and posts kDidBecomeActiveNotification (nothing when already active).
  void becomeActive();
  // Posts kWillResignActiveNotification and moves to Inactive (nothing unless active).
  void resignActive();

  std::shared_ptr<Window> keyWindow() const { return keyWindow_; }
  void setKeyWindow(std::shared_ptr<Window> window) { keyWindow_ = std::move(window); }

 private:
  Application();

  std::set<std::string> handledSchemes_;
  std::vector<HandOff> handOffs_;
  State state_ = State::Inactive;
  std::shared_ptr<Window> keyWindow_;
};

}  // namespace platform::ui
