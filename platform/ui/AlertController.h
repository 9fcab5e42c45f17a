#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

enum class AlertStyle { Alert, ActionSheet };
enum class AlertActionStyle { Default, Cancel, Destructive };

struct AlertAction {
  std::string title;
  AlertActionStyle style = AlertActionStyle::Default;
  // Runs after the alert has been dismissed; may be empty.
  std::function<void()> handler;
};

// A centred alert or an action sheet: a title, a message and buttons. Present it with
// present(); a button (userSelectedAction) dismisses the alert, then runs its handler.
class AlertController : public ViewController {
 public:
  AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertStyle style);
  std::string_view kind() const override { return "alert"; }

  const std::optional<std::string>& alertTitle() const { return title_; }
  const std::optional<std::string>& message() const { return message_; }
  AlertStyle preferredStyle() const { return style_; }

  void addAction(AlertAction action);
  const std::vector<AlertAction>& actions() const { return actions_; }
  // The button drawn as the preferred one (index into actions()); must be an added action.
  void setPreferredAction(size_t index);
  std::optional<size_t> preferredAction() const { return preferred_; }

  // User event: the button at `index` was tapped (ignored when out of range).
  void userSelectedAction(size_t index);

  void loadView() override;

 private:
  std::optional<std::string> title_, message_;
  AlertStyle style_;
  std::vector<AlertAction> actions_;
  std::optional<size_t> preferred_;
};

std::string_view alertStyleName(AlertStyle style);
std::string_view alertActionStyleName(AlertActionStyle style);

}  // namespace platform::ui
