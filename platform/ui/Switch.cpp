#include "platform/ui/Switch.h"

namespace platform::ui {

bool Switch::handleTap() {
  if (!isEnabled()) return true;
  on_ = !on_;
  sendActions(ControlEvent::ValueChanged);
  return true;
}

void Switch::describe(json::Object& out) const {
  Control::describe(out);
  out.set("on", json::Value::boolean(on_));
  if (onTint_) out.set("onTintColor", json::Value::string(onTint_->description()));
}

}  // namespace platform::ui
