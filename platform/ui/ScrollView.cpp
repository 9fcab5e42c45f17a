/*
 * Keeps the scroll position as the bounds origin and reports changes to a weakly held delegate.
 * Programmatic offsets go through setContentOffset unclamped, while both user events first clamp
 * to the range that the content size and insets allow, then notify. The description always
 * includes the content size, and the inset only when it is non-zero.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>

namespace platform::ui {

void ScrollView::setContentOffset(Point offset) {
  // An unchanged offset returns early, so scrollViewDidScroll fires only on a real move.
  if (offset == contentOffset()) return;
  setBoundsOrigin(offset);
  // Keeps this view alive through a delegate callback that may drop the last outside reference to
  // it.
  auto keepAlive = shared_from_this();
  if (auto delegate = scrollDelegate()) delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentSize(Size size) { contentSize_ = size; }

void ScrollView::setContentInset(EdgeInsets inset) {
  contentInset_ = inset;
  setNeedsLayout();
}

double ScrollView::maximumOffsetY() const {
  // The max keeps the range valid when content is shorter than the view: with top inset 20,
  // content 300 and frame 500, 300 - 500 = -200, so the maximum becomes -20.
  return std::max(minimumOffsetY(), contentSize_.height + contentInset_.bottom - frame().height);
}

Point ScrollView::clamped(Point offset) const {
  // Same rule horizontally, using the left and right insets.
  const double maxX = std::max(-contentInset_.left, contentSize_.width + contentInset_.right - frame().width);
  return {std::clamp(offset.x, -contentInset_.left, maxX), std::clamp(offset.y, minimumOffsetY(), maximumOffsetY())};
}

void ScrollView::userEndedDragging(Point offset, bool willDecelerate) {
  auto keepAlive = shared_from_this();
  // Any scrollViewDidScroll from the clamped move arrives before scrollViewDidEndDragging.
  setContentOffset(clamped(offset));
  if (auto delegate = scrollDelegate()) delegate->scrollViewDidEndDragging(*this, willDecelerate);
}

void ScrollView::userEndedDecelerating(Point offset) {
  auto keepAlive = shared_from_this();
  setContentOffset(clamped(offset));
  if (auto delegate = scrollDelegate()) delegate->scrollViewDidEndDecelerating(*this);
}

std::span<const ViewProperty<ScrollView>> ScrollView::properties() {
  using Value = json::Value;
  static const ViewProperty<ScrollView> table[] = {
      {"contentSize", nullptr,
       [](const ScrollView& s) -> std::optional<Value> {
         return Value::array({Value::number(s.contentSize_.width), Value::number(s.contentSize_.height)});
       }},
      {"contentInset", nullptr,
       [](const ScrollView& s) -> std::optional<Value> {
         if (s.contentInset_ == EdgeInsets{}) return std::nullopt;
         return describedvalue::insets(s.contentInset_);
       }},
  };
  return table;
}

void ScrollView::applyLayoutProperties(const json::Object& node) {
  View::applyLayoutProperties(node);
  readProperties(*this, properties(), node);
}

void ScrollView::describe(json::Object& out) const {
  View::describe(out);
  describeProperties(*this, properties(), out);
}

}  // namespace platform::ui
