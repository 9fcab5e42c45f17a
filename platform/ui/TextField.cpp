/*
 * Implements a one-line text field whose focus drives an optional left decoration and the
 * delegate's hooks. becomeFirstResponder asks the delegate, registers the field with the window,
 * then sets focused_ and reports; resignFirstResponder goes through the window when the field is
 * its focused view, so that focusLost does the teardown exactly once. Taps, edits and the return
 * key all pass through focus first. One property table serves both reading layouts and describing.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/LayoutProperties.h"
#include "platform/ui/Window.h"

namespace platform::ui {

void TextField::setLeftView(std::shared_ptr<View> view) {
  // The old view is detached before the new one replaces it; the new one is inserted as the first
  // subview, then its visibility is recomputed and a layout is requested to position it.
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
  // Without a left view there is nothing to show or hide; for example WhileEditing keeps the view
  // hidden until the field is focused.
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
  // An already focused field returns at once, so the delegate is not asked again.
  if (focused_) return true;
  // Holds the field alive while delegate hooks run, since they may drop the field's last owner.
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
  // Clearing the window's focus calls focusLost, so returning here avoids a second teardown; with
  // no window, or another view focused there, focusLost is called directly.
  if (Window* w = window(); w && w->focusedView().get() == this) {
    w->setFocusedView(nullptr);  // calls focusLost()
    return;
  }
  focusLost();
}

void TextField::focusLost() {
  // The guard makes repeated calls harmless, so textFieldDidEndEditing fires once per focus.
  if (!focused_) return;
  auto keepAlive = shared_from_this();
  focused_ = false;
  updateLeftViewVisibility();
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
}

bool TextField::handleTap() {
  // The tap counts as handled even when the field is disabled or the delegate refuses focus.
  if (isEnabled()) becomeFirstResponder();
  return true;
}

bool TextField::userEditedText(std::string text) {
  // The text is replaced wholesale only once the field is enabled and focused, then EditingChanged
  // is sent.
  if (!isEnabled() || !becomeFirstResponder()) return false;
  text_ = std::move(text);
  sendActions(ControlEvent::EditingChanged);
  return true;
}

bool TextField::userPressedReturn() {
  if (!focused_) return false;
  // Keeps the field alive across textFieldShouldReturn.
  auto keepAlive = shared_from_this();
  if (auto d = delegate()) return d->textFieldShouldReturn(*this);
  return true;
}

void TextField::layoutSubviews() {
  // Only the left view is positioned: x 0, centred in the field's frame height, keeping its own
  // size; a 44-high field and a 20-high view give y 12.
  if (!leftView_) return;
  Rect frame = leftView_->frame();
  frame.x = 0;
  frame.y = (this->frame().height - frame.height) / 2;
  leftView_->setFrame(frame);
}

std::span<const ViewProperty<TextField>> TextField::properties() {
  using Value = json::Value;
  using Node = json::Object;
  // Each entry pairs a name with a reader and a describer; "focused" has no reader, and the
  // placeholder is left out when empty. Values of the wrong type are ignored.
  static const ViewProperty<TextField> table[] = {
      {"text",
       [](TextField& f, const Value& value, const Node&) {
         if (const std::string* text = value.asString()) f.setText(*text);
       },
       [](const TextField& f) -> std::optional<Value> { return Value::string(f.text_); }},
      {"placeholder",
       [](TextField& f, const Value& value, const Node&) {
         if (const std::string* text = value.asString()) f.setPlaceholder(*text);
       },
       [](const TextField& f) -> std::optional<Value> {
         if (f.placeholder_.empty()) return std::nullopt;
         return Value::string(f.placeholder_);
       }},
      {"font",
       [](TextField& f, const Value& value, const Node&) {
         if (auto font = layoutvalue::font(value)) f.setFont(*font);
       },
       [](const TextField& f) -> std::optional<Value> { return describedvalue::font(f.font_); }},
      {"textColor",
       [](TextField& f, const Value& value, const Node&) {
         if (auto color = layoutvalue::color(value)) f.setTextColor(*color);
       },
       [](const TextField& f) -> std::optional<Value> { return describedvalue::color(f.textColor_); }},
      {"focused", nullptr, [](const TextField& f) -> std::optional<Value> { return Value::boolean(f.focused_); }},
  };
  return table;
}

void TextField::applyLayoutProperties(const json::Object& node) {
  // Control's properties are read first, then the field's own.
  Control::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void TextField::describe(json::Object& out) const {
  Control::describe(out);
  describeProperties(*this, properties(), out);
}

}  // namespace platform::ui
