/*
 * Implements a multi-line text view with simple focus: only an editable view takes focus,
 * registering itself as the window's focused view, and there is no delegate to ask. Taps and edits
 * go through becomeFirstResponder, so a view that is not editable ignores user edits. One property
 * table serves both reading layouts and describing, after View's own properties.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/LayoutProperties.h"
#include "platform/ui/Window.h"

namespace platform::ui {

bool TextView::becomeFirstResponder() {
  // The editable check comes first, so a view that is not editable returns false without touching
  // focus or the window.
  if (!editable_) return false;
  if (focused_) return true;
  if (Window* w = window()) w->setFocusedView(shared_from_this());
  focused_ = true;
  return true;
}

void TextView::resignFirstResponder() {
  // The window's focus is cleared only when it holds this view, but focused_ is cleared in every
  // case.
  if (Window* w = window(); w && w->focusedView().get() == this) w->setFocusedView(nullptr);
  focused_ = false;
}

bool TextView::handleTap() {
  // The tap counts as handled even when the view is not editable.
  becomeFirstResponder();
  return true;
}

bool TextView::userEditedText(std::string text) {
  // The whole text is replaced, and only after focus is gained.
  if (!becomeFirstResponder()) return false;
  text_ = std::move(text);
  return true;
}

std::span<const ViewProperty<TextView>> TextView::properties() {
  using Value = json::Value;
  using Node = json::Object;
  // Each entry pairs a name with a reader and a describer; "focused" can only be described.
  static const ViewProperty<TextView> table[] = {
      {"text",
       [](TextView& t, const Value& value, const Node&) {
         if (const std::string* text = value.asString()) t.setText(*text);
       },
       [](const TextView& t) -> std::optional<Value> { return Value::string(t.text_); }},
      {"font",
       [](TextView& t, const Value& value, const Node&) {
         if (auto font = layoutvalue::font(value)) t.setFont(*font);
       },
       [](const TextView& t) -> std::optional<Value> { return describedvalue::font(t.font_); }},
      {"textColor",
       [](TextView& t, const Value& value, const Node&) {
         if (auto color = layoutvalue::color(value)) t.setTextColor(*color);
       },
       [](const TextView& t) -> std::optional<Value> { return describedvalue::color(t.textColor_); }},
      {"editable",
       [](TextView& t, const Value& value, const Node&) {
         // Non-boolean values are ignored.
         if (auto editable = value.asBool()) t.setEditable(*editable);
       },
       [](const TextView& t) -> std::optional<Value> { return Value::boolean(t.editable_); }},
      {"focused", nullptr, [](const TextView& t) -> std::optional<Value> { return Value::boolean(t.focused_); }},
  };
  return table;
}

void TextView::applyLayoutProperties(const json::Object& node) {
  // View's properties are read before the text view's own.
  View::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void TextView::describe(json::Object& out) const {
  View::describe(out);
  describeProperties(*this, properties(), out);
}

}  // namespace platform::ui
