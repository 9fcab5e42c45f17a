#include "platform/ui/TextView.h"

#include "platform/ui/Window.h"

namespace platform::ui {

bool TextView::becomeFirstResponder() {
  if (!editable_) return false;
  if (focused_) return true;
  if (Window* w = window()) w->setFocusedView(shared_from_this());
  focused_ = true;
  return true;
}

void TextView::resignFirstResponder() {
  if (Window* w = window(); w && w->focusedView().get() == this) w->setFocusedView(nullptr);
  focused_ = false;
}

bool TextView::handleTap() {
  becomeFirstResponder();
  return true;
}

bool TextView::userEditedText(std::string text) {
  if (!becomeFirstResponder()) return false;
  text_ = std::move(text);
  return true;
}

void TextView::describe(json::Object& out) const {
  View::describe(out);
  out.set("text", json::Value::string(text_));
  out.set("font", json::Value::array({json::Value::string(font_.name), json::Value::number(font_.size)}));
  out.set("textColor", json::Value::string(textColor_.description()));
  out.set("editable", json::Value::boolean(editable_));
  out.set("focused", json::Value::boolean(focused_));
}

}  // namespace platform::ui
