#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewProperty.h"

namespace platform::ui {

class OutletBinder;
class TapGestureRecognizer;
class ViewController;
class Window;

// The base of every control: a rectangle in its superview's coordinates with subviews, a
// look (background, corners, border) and tap gestures. A view owns its subviews; it knows its
// superview only through a plain pointer that the superview clears when it lets the view go
// (so a view may build its subviews in its constructor). Every view has a process-unique id so the shell can name it.
//
// Frames come from anchor constraints (LayoutConstraint) when a view has any, else from the
// frame it was given. A layout pass runs when someone asks for geometry that is out of date
// (layoutIfNeeded), over the whole tree the view belongs to.
//
// Not thread-safe: main thread only, like everything in this toolkit.
class View : public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(Rect frame);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // What the shell draws for this view: "view", "label", "button", …
  virtual std::string_view kind() const { return "view"; }
  uint64_t viewId() const { return id_; }

  // The outlet name or layout id the view was given (for the shell and tests); may be empty.
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  // Geometry. The bounds' origin is the scroll offset of a scroll view, else (0, 0).
  Rect frame() const { return frame_; }
  void setFrame(Rect frame);
  Rect bounds() const { return {boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height}; }
  // The frame in the coordinates of the tree's root (the window).
  Rect frameInRoot() const;
  // Insets that keep content clear of the window's status and home areas; a container gives
  // them to its content. Views without their own take their superview's.
  EdgeInsets safeAreaInsets() const;
  void setSafeAreaInsets(std::optional<EdgeInsets> insets);

  // Look.
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  // Hidden itself or below a hidden view.
  bool isHiddenInTree() const;
  double alpha() const { return alpha_; }
  void setAlpha(double alpha) { alpha_ = alpha; }
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = std::move(color); }
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color) { tintColor_ = std::move(color); }
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  // Which corners the radius rounds: bit 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
  enum Corner : unsigned { kTopLeft = 1, kTopRight = 2, kBottomLeft = 4, kBottomRight = 8, kAllCorners = 15 };
  unsigned roundedCorners() const { return roundedCorners_; }
  void setRoundedCorners(unsigned corners) { roundedCorners_ = corners & kAllCorners; }
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  const std::optional<Color>& borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<Color> color) { borderColor_ = std::move(color); }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

  // Tree. addSubview takes the view from its old superview first; adding a view to itself or
  // to one of its own subviews is a program fault and stops the process.
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void removeFromSuperview();
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  View* superview() const { return superview_; }
  // The topmost ancestor (this view when it has no superview).
  View& rootView();
  // The window the view is in, or null.
  Window* window();
  bool isDescendant(const View& ancestor) const;
  // The view with that id in this subtree, or null.
  std::shared_ptr<View> findView(uint64_t id);
  // The first view in this subtree (depth first, this view included) with that identifier.
  std::shared_ptr<View> findView(std::string_view identifier);

  // Constraints whose first view is this one.
  void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
  void removeConstraint(const LayoutConstraint& constraint);
  const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
  // The size the view wants from its content when constraints leave it open; a negative
  // component means "no preference".
  virtual Size intrinsicContentSize() const { return {-1, -1}; }

  // Layout.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Runs a layout pass over the whole tree if any part of it is out of date.
  void layoutIfNeeded();
  // Positions what constraints don't cover; runs after this view's subviews got their frames
  // from constraints and before the subviews are laid out themselves.
  virtual void layoutSubviews() {}

  // Taps.
  void addGestureRecognizer(std::shared_ptr<TapGestureRecognizer> recognizer);
  void removeGestureRecognizer(const TapGestureRecognizer& recognizer);
  const std::vector<std::shared_ptr<TapGestureRecognizer>>& gestureRecognizers() const { return gestures_; }
  // What a tap on this very view does; true when it used the tap. The default fires the
  // enabled tap recognizers. deliverTap() offers a tap to the view, then to its ancestors.
  virtual bool handleTap();

  // Called by the window when keyboard focus moves away from this view.
  virtual void focusLost() {}

  // Sets the properties that a layout node (a JSON object) gives, for each class the view is
  // (base class first); members of the wrong form are ignored. Each class declares its
  // properties once, in a table (ViewProperty.h) that this and describe() walk.
  virtual void applyLayoutProperties(const json::Object& node);
  // State for the shell and tests: adds this view's own properties (not its subviews).
  virtual void describe(json::Object& out) const;
  // The views the shell draws inside this one, in drawing order.
  virtual std::vector<std::shared_ptr<View>> childrenForSnapshot() const { return subviews_; }

  // Layout files: a view class made from a layout declares its outlets and actions here
  // (see OutletBinder); awakeFromLayout runs once the whole tree of its owner is built and bound.
  virtual void bindLayout(OutletBinder&) {}
  virtual void awakeFromLayout() {}

  // The screen whose root view this is (set by ViewController), or null.
  std::shared_ptr<ViewController> owningController() const { return owner_.lock(); }
  void setOwningController(std::weak_ptr<ViewController> owner) { owner_ = std::move(owner); }

 protected:
  // A subclass that draws its content from its size marks itself for layout on changes.
  void markSubtreeNeedsLayout();

 private:
  friend class ScrollView;
  static std::span<const ViewProperty<View>> properties();

  void layoutSubtree();
  void setBoundsOrigin(Point origin);

  uint64_t id_;
  std::string identifier_;
  int tag_ = 0;
  Rect frame_;
  Point boundsOrigin_;
  std::optional<EdgeInsets> safeAreaInsets_;
  bool hidden_ = false;
  double alpha_ = 1;
  std::optional<Color> backgroundColor_, tintColor_, borderColor_;
  double cornerRadius_ = 0;
  unsigned roundedCorners_ = kAllCorners;
  bool clipsToBounds_ = false;
  double borderWidth_ = 0;
  bool userInteractionEnabled_ = true;
  std::vector<std::shared_ptr<View>> subviews_;
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  std::vector<std::shared_ptr<TapGestureRecognizer>> gestures_;
  std::weak_ptr<ViewController> owner_;
  bool needsLayout_ = true;
  bool subtreeNeedsLayout_ = true;
};

// Offers a tap to `view`, then to each ancestor in turn, until one uses it. Hidden views and
// views that don't take interaction (or are inside one that doesn't) get nothing. Returns
// whether the tap was used.
bool deliverTap(View& view);

}  // namespace platform::ui
