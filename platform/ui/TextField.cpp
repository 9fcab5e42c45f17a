#include "platform/ui/TextField.h"

#include "platform/ui/Window.h"

namespace platform::ui {

void TextField::setLeftView(std::shared_ptr<View> view) {
  if (leftView_) leftView_->removeFromSuperview();
  leftView_ = std::move(view);
  if (leftView_) insertSubview(leftView_, 0);
  updateLeftViewVisibility();
  setNeedsLayout();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
  leftViewMode_ = mode;
  updateLeftViewVisibility();
}

void TextField::updateLeftViewVisibility() {
  if (!leftView_) return;
  bool shown = false;
  switch (leftViewMode_) {
    case TextFieldViewMode::Never: shown = false; break;
    case TextFieldViewMode::Always: shown = true; break;
    case TextFieldViewMode::WhileEditing: shown = focused_; break;
    case TextFieldViewMode::UnlessEditing: shown = !focused_; break;
  }
  leftView_->setHidden(!shown);
}

bool TextField::becomeFirstResponder() {
  if (focused_) return true;
  auto keepAlive = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  if (Window* w = window()) w->setFocusedView(shared_from_this());
  focused_ = true;
  updateLeftViewVisibility();
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  return true;
}

void TextField::resignFirstResponder() {
  if (!focused_) return;
  if (Window* w = window(); w && w->focusedView().get() == this) {
    w->setFocusedView(nullptr);  // calls focusLost()
    return;
  }
  focusLost();
}

void TextField::focusLost() {
  if (!focused_) return;
  auto keepAlive = shared_from_this();
  focused_ = false;
  updateLeftViewVisibility();
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
}

bool TextField::handleTap() {
  if (isEnabled()) becomeFirstResponder();
  return true;
}

bool TextField::userEditedText(std::string text) {
  if (!isEnabled() || !becomeFirstResponder()) return false;
  text_ = std::move(text);
  sendActions(ControlEvent::EditingChanged);
  return true;
}

bool TextField::userPressedReturn() {
  if (!focused_) return false;
  auto keepAlive = shared_from_this();
  if (auto d = delegate()) return d->textFieldShouldReturn(*this);
  return true;
}

void TextField::layoutSubviews() {
  if (!leftView_) return;
  Rect frame = leftView_->frame();
  frame.x = 0;
  frame.y = (this->frame().height - frame.height) / 2;
  leftView_->setFrame(frame);
}

void TextField::describe(json::Object& out) const {
  Control::describe(out);
  out.set("text", json::Value::string(text_));
  if (!placeholder_.empty()) out.set("placeholder", json::Value::string(placeholder_));
  out.set("font", json::Value::array({json::Value::string(font_.name), json::Value::number(font_.size)}));
  out.set("textColor", json::Value::string(textColor_.description()));
  out.set("focused", json::Value::boolean(focused_));
}

}  // namespace platform::ui
