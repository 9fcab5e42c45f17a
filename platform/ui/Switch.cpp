/*
 * A tap flips an enabled switch and sends ValueChanged. The property table reads "on" and the
 * optional on tint from layout nodes and describes both.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/LayoutProperties.h"

namespace platform::ui {

bool Switch::handleTap() {
  // When disabled, the value stays the same and no action is sent, yet the result is true, as for
  // an enabled tap.
  if (!isEnabled()) return true;
  on_ = !on_;
  sendActions(ControlEvent::ValueChanged);
  return true;
}

std::span<const ViewProperty<Switch>> Switch::properties() {
  using Value = json::Value;
  using Node = json::Object;
  static const ViewProperty<Switch> table[] = {
      {"on",
       [](Switch& s, const Value& value, const Node&) {
         // setOn sends no actions, so a value set from layout raises no ValueChanged. Non-boolean
         // values are ignored.
         if (auto on = value.asBool()) s.setOn(*on);
       },
       [](const Switch& s) -> std::optional<Value> { return Value::boolean(s.on_); }},
      {"onTintColor",
       [](Switch& s, const Value& value, const Node&) {
         // A value that layoutvalue::color cannot read leaves the tint unchanged.
         if (auto color = layoutvalue::color(value)) s.setOnTintColor(*color);
       },
       [](const Switch& s) -> std::optional<Value> {
         // Without a tint the key is omitted.
         if (!s.onTint_) return std::nullopt;
         return describedvalue::color(*s.onTint_);
       }},
  };
  return table;
}

void Switch::applyLayoutProperties(const json::Object& node) {
  Control::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void Switch::describe(json::Object& out) const {
  Control::describe(out);
  describeProperties(*this, properties(), out);
}

}  // namespace platform::ui
