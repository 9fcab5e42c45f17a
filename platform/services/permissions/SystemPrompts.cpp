/*
 * Queues questions first in, first out and shows only the front one, as an alert over the key
 * window's topmost screen. Each new alert takes a fresh number from showing_, and its buttons call
 * answer with that number and their index, so a click counts only while that alert is the newest
 * one made. answer pops the front, runs its callback and shows the next. shown_ holds the alert
 * weakly, so showPending can put a still-living alert back on top instead of building a second
 * one.
 */
#include "platform/services/permissions/SystemPrompts.h"

#include "platform/runtime/BindWeak.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/ui/Application.h"

namespace platform::services {

SystemPrompts& SystemPrompts::shared() {
  // The instance is owned by a heap shared_ptr that is never deleted: shared_from_this needs a
  // shared owner, and the object outlives static destruction and every weak button binding.
  static auto* prompts = new std::shared_ptr<SystemPrompts>(std::make_shared<SystemPrompts>());
  return **prompts;
}

void SystemPrompts::ask(SystemQuestion question, std::function<void(size_t)> answered) {
  PLATFORM_CHECK_MAIN_THREAD();
  pending_.push_back({std::move(question), std::move(answered)});
  showInKeyWindow();
}

std::shared_ptr<ui::AlertController> SystemPrompts::shownAlert() const {
  auto alert = shown_.lock();
  // A living alert counts as shown only while it is presented and inside a window; one dropped
  // along with its old root screen gives null here.
  if (!alert || !alert->presentingViewController() || !alert->view()->window()) return nullptr;
  return alert;
}

void SystemPrompts::showInKeyWindow() {
  if (auto window = ui::Application::shared().keyWindow()) showPending(*window);
}

void SystemPrompts::showPending(ui::Window& window) {
  if (pending_.empty()) return;
  if (auto alert = shownAlert(); alert && alert->view()->window() == &window) return;
  auto top = window.topmostViewController();
  if (!top) return;
  // The open question's alert, left behind over a screen that is no longer shown, comes back
  // on top as it is: the same alert with the same buttons, so that a click already on its way
  // to it still answers.
  if (auto open = shown_.lock()) {
    if (open->presentingViewController()) open->dismiss(false);
    top->present(open, false);
    return;
  }
  const Pending& first = pending_.front();
  // Incremented before the buttons are made, so every button of this alert captures the same
  // number.
  const uint64_t showing = ++showing_;
  auto alert = std::make_shared<ui::AlertController>(first.question.title, first.question.message, ui::AlertStyle::Alert);
  for (size_t i = 0; i < first.question.answers.size(); ++i) {
    alert->addAction({first.question.answers[i], ui::AlertActionStyle::Default, bindWeak(&SystemPrompts::answer, this, showing, i)});
  }
  if (first.question.preferredAnswer < first.question.answers.size()) {
    alert->setPreferredAction(first.question.preferredAnswer);
  }
  shown_ = alert;
  top->present(alert, true);
}

void SystemPrompts::answer(uint64_t showing, size_t index) {
  // Example: an alert made with number 3; its first click answers and moves showing_ to 4, so a
  // second click, still carrying 3, is ignored.
  if (pending_.empty() || showing != showing_) return;
  auto answered = std::move(pending_.front().answered);
  pending_.pop_front();
  ++showing_;
  shown_.reset();
  // The queue and shown_ are updated before the callback runs, so a question it asks joins behind
  // the remaining ones rather than taking the answered one's place.
  if (answered) answered(index);
  showInKeyWindow();
}

}  // namespace platform::services
