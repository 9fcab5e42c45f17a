/*
 * Shows a busy indicator whose visibility follows its animation while hidesWhenStopped is set. A
 * static property table lets layout nodes set hidesWhenStopped, animating and color. It lets
 * describe report animating and any color that has been set, while hidesWhenStopped is read but
 * not described.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/ui/LayoutProperties.h"

namespace platform::ui {

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  // With hidesWhenStopped off, the view's hidden state is left as it is.
  if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

std::span<const ViewProperty<ActivityIndicatorView>> ActivityIndicatorView::properties() {
  using Value = json::Value;
  using Node = json::Object;
  static const ViewProperty<ActivityIndicatorView> table[] = {
      // Before "animating", which shows or hides the view by it.
      {"hidesWhenStopped",
       [](ActivityIndicatorView& a, const Value& value, const Node&) {
         if (auto hides = value.asBool()) a.setHidesWhenStopped(*hides);
       },
       nullptr},
      {"animating",
       [](ActivityIndicatorView& a, const Value& value, const Node&) {
         // A value that is not a boolean is ignored, leaving the current animation state.
         if (auto animating = value.asBool()) *animating ? a.startAnimating() : a.stopAnimating();
       },
       [](const ActivityIndicatorView& a) -> std::optional<Value> { return Value::boolean(a.animating_); }},
      {"color",
       [](ActivityIndicatorView& a, const Value& value, const Node&) {
         if (auto color = layoutvalue::color(value)) a.setColor(*color);
       },
       [](const ActivityIndicatorView& a) -> std::optional<Value> {
         // An unset color is left out of the description instead of being given a default.
         if (!a.color_) return std::nullopt;
         return describedvalue::color(*a.color_);
       }},
  };
  return table;
}

void ActivityIndicatorView::applyLayoutProperties(const json::Object& node) {
  View::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void ActivityIndicatorView::describe(json::Object& out) const {
  View::describe(out);
  describeProperties(*this, properties(), out);
}

}  // namespace platform::ui
