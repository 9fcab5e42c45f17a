#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {

class ScrollView;

// Scroll events, delivered on the main thread from the user's scrolling. Defaults do nothing.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  // The finger left the screen; when `willDecelerate` the content keeps moving and
  // scrollViewDidEndDecelerating follows once it stops.
  virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
};

// A view whose content is larger than itself. Subviews are placed in content coordinates;
// the bounds' origin is the content offset. The delegate is held weakly.
class ScrollView : public View {
 public:
  using View::View;
  std::string_view kind() const override { return "scroll"; }

  Point contentOffset() const { return bounds().origin(); }
  // Programmatic: not clamped, no delegate calls but scrollViewDidScroll.
  void setContentOffset(Point offset);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  const EdgeInsets& contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets inset);
  // The offsets the user can reach: from -inset.top to content height + inset.bottom - height.
  double maximumOffsetY() const;
  double minimumOffsetY() const { return -contentInset_.top; }

  void setScrollDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { scrollDelegate_ = std::move(delegate); }
  std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }

  // User events (the shell, tests). The user dragged the content to `offset` (clamped to the
  // reachable range) and lifted the finger; `willDecelerate` tells whether it keeps moving.
  void userEndedDragging(Point offset, bool willDecelerate);
  // The content that kept moving after a drag came to rest at `offset` (clamped).
  void userEndedDecelerating(Point offset);

  void applyLayoutProperties(const json::Object& node) override;
  void describe(json::Object& out) const override;

 private:
  static std::span<const ViewProperty<ScrollView>> properties();

  Point clamped(Point offset) const;

  Size contentSize_;
  EdgeInsets contentInset_;
  std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
};

}  // namespace platform::ui
