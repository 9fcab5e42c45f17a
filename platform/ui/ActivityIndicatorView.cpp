#include "platform/ui/ActivityIndicatorView.h"

namespace platform::ui {

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::describe(json::Object& out) const {
  View::describe(out);
  out.set("animating", json::Value::boolean(animating_));
  if (color_) out.set("color", json::Value::string(color_->description()));
}

}  // namespace platform::ui
