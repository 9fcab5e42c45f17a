/*
 * Models an alert or action sheet whose view only describes it for the shell. The controller owns
 * the title, message, actions and preferred index, and loadView gives it an AlertView that reads
 * these back through a weak pointer when described. A user selection dismisses the controller and
 * runs the chosen action's handler after the dismissal completes.
 */
#include "platform/ui/AlertController.h"

namespace platform::ui {
namespace {

// Draws nothing itself; describes the alert for the shell.
class AlertView : public View {
 public:
  explicit AlertView(std::weak_ptr<AlertController> alert)
      : View(Rect{0, 0, kWindowSize.width, kWindowSize.height}), alert_(std::move(alert)) {}
  std::string_view kind() const override { return "alert"; }

  void describe(json::Object& out) const override {
    View::describe(out);
    // The view holds the controller weakly, so it does not keep it alive; once the controller is
    // gone, only the base view fields are written.
    auto alert = alert_.lock();
    if (!alert) return;
    out.set("style", json::Value::string(std::string(alertStyleName(alert->preferredStyle()))));
    if (alert->alertTitle()) out.set("title", json::Value::string(*alert->alertTitle()));
    if (alert->message()) out.set("message", json::Value::string(*alert->message()));
    json::Array actions;
    for (size_t i = 0; i < alert->actions().size(); ++i) {
      const AlertAction& action = alert->actions()[i];
      // At most one action is marked preferred: the one whose index equals preferredAction. With
      // none set, every action is false.
      actions.push_back(json::Value::object({{"title", json::Value::string(action.title)},
                                             {"style", json::Value::string(std::string(alertActionStyleName(action.style)))},
                                             {"preferred", json::Value::boolean(alert->preferredAction() == i)}}));
    }
    out.set("actions", json::Value::array(std::move(actions)));
  }

 private:
  std::weak_ptr<AlertController> alert_;
};

}  // namespace

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertStyle style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {
  setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

void AlertController::addAction(AlertAction action) { actions_.push_back(std::move(action)); }

void AlertController::setPreferredAction(size_t index) {
  // An out-of-range index is ignored, so any earlier choice stays in place.
  if (index < actions_.size()) preferred_ = index;
}

void AlertController::userSelectedAction(size_t index) {
  if (index >= actions_.size()) return;
  // The shared pointer keeps the controller alive until dismiss returns. The handler is copied out
  // so the completion does not reach into actions_.
  auto keepAlive = shared_from_this();
  auto handler = actions_[index].handler;
  dismiss(true, [handler] {
    if (handler) handler();
  });
}

void AlertController::loadView() { setView(std::make_shared<AlertView>(weakAs<AlertController>())); }

std::string_view alertActionStyleName(AlertActionStyle style) {
  switch (style) {
    case AlertActionStyle::Default: return "default";
    case AlertActionStyle::Cancel: return "cancel";
    case AlertActionStyle::Destructive: return "destructive";
  }
  return {};
}

std::string_view alertStyleName(AlertStyle style) {
  switch (style) {
    case AlertStyle::Alert: return "alert";
    case AlertStyle::ActionSheet: return "actionSheet";
  }
  return {};
}

}  // namespace platform::ui
