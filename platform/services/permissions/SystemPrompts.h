#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

namespace platform::services {

// A question the system puts to the user on an application's behalf.
struct SystemQuestion {
  std::string title;
  std::string message;
  std::vector<std::string> answers;  // the buttons, in order; at least one
  size_t preferredAnswer = 0;
};

// The system's questions (tracking, notification permission), asked one at a time as
// centred alerts over whatever the key window shows, in the order they were asked. They
// float above the application: an answer is the only way past them. Main thread only.
//
// A window that gets a new root screen drops what was presented over the old one; whoever
// replaces a root calls showPending() so that an open question (the same alert) comes back
// on top.
//
// Made with std::make_shared (the alerts' buttons hold it weakly); shared() is never destroyed.
class SystemPrompts : public std::enable_shared_from_this<SystemPrompts> {
 public:
  static SystemPrompts& shared();
  SystemPrompts() = default;
  SystemPrompts(const SystemPrompts&) = delete;
  SystemPrompts& operator=(const SystemPrompts&) = delete;

  // The name the questions give the application ("Allow “<name>” to …").
  const std::string& applicationName() const { return applicationName_; }
  void setApplicationName(std::string name) { applicationName_ = std::move(name); }

  // Queues `question`; `answered` runs once, on the main thread, with the index of the
  // answer the user chose. Shows the first open question at once when the key window
  // (ui::Application) has a screen to show it over.
  void ask(SystemQuestion question, std::function<void(size_t answer)> answered);

  // Shows the first open question over `window`'s topmost screen, unless it is on screen
  // there already.
  void showPending(ui::Window& window);

  size_t pendingCount() const { return pending_.size(); }
  // The question first in line, or null.
  const SystemQuestion* current() const { return pending_.empty() ? nullptr : &pending_.front().question; }
  // The alert showing the first question, or null when it is not on screen.
  std::shared_ptr<ui::AlertController> shownAlert() const;

 private:
  struct Pending {
    SystemQuestion question;
    std::function<void(size_t)> answered;
  };
  // Only the alert shown last answers, and only once.
  void answer(uint64_t showing, size_t index);
  void showInKeyWindow();

  std::string applicationName_ = "This app";
  std::deque<Pending> pending_;
  uint64_t showing_ = 0;
  std::weak_ptr<ui::AlertController> shown_;
};

// The process's one `Permission` (TrackingAuthorization, UserNotificationCenter): made on the
// first call, over SystemPrompts::shared() and preset with Permission::presetFromEnvironment().
// Held by a shared_ptr that is never freed, so that it outlives every callback. Main thread only.
template <typename Permission>
Permission& sharedPermission() {
  static auto* const permission = [] {
    auto prompts = SystemPrompts::shared().shared_from_this();
    auto* made = new std::shared_ptr<Permission>(std::make_shared<Permission>(std::move(prompts)));
    (*made)->setPresetAnswer(Permission::presetFromEnvironment());
    return made;
  }();
  return **permission;
}

}  // namespace platform::services
