#include "platform/ui/View.h"

#include <algorithm>
#include <atomic>

#include "platform/runtime/Fatal.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

uint64_t nextViewId() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

json::Value colorValue(const std::optional<Color>& color) {
  return color ? json::Value::string(color->description()) : json::Value();
}

}  // namespace

View::View() : id_(nextViewId()) { PLATFORM_CHECK_MAIN_THREAD(); }

View::View(Rect frame) : id_(nextViewId()), frame_(frame) { PLATFORM_CHECK_MAIN_THREAD(); }

View::~View() {
  for (const auto& child : subviews_) child->superview_ = nullptr;
}

void View::setFrame(Rect frame) {
  if (frame == frame_) return;
  const bool resized = frame.size() != frame_.size();
  frame_ = frame;
  if (resized) {
    setNeedsLayout();
  } else {
    markSubtreeNeedsLayout();
  }
}

Rect View::frameInRoot() const {
  Rect rect = frame_;
  for (auto parent = superview(); parent; parent = parent->superview()) {
    rect.x += parent->frame_.x - parent->boundsOrigin_.x;
    rect.y += parent->frame_.y - parent->boundsOrigin_.y;
  }
  return rect;
}

EdgeInsets View::safeAreaInsets() const {
  if (safeAreaInsets_) return *safeAreaInsets_;
  if (auto parent = superview()) return parent->safeAreaInsets();
  return {};
}

void View::setSafeAreaInsets(std::optional<EdgeInsets> insets) {
  safeAreaInsets_ = insets;
  setNeedsLayout();
}

bool View::isHiddenInTree() const {
  if (hidden_) return true;
  for (auto parent = superview(); parent; parent = parent->superview()) {
    if (parent->hidden_) return true;
  }
  return false;
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (!view) return;
  if (view.get() == this || isDescendant(*view)) fatalError("A view cannot become a subview of itself");
  if (view->superview() == this) {
    auto current = std::find(subviews_.begin(), subviews_.end(), view);
    if (static_cast<size_t>(current - subviews_.begin()) < index) --index;
  }
  auto keep = view;  // removeFromSuperview may drop the last owner
  keep->removeFromSuperview();
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superview_ = this;
  keep->setNeedsLayout();
  setNeedsLayout();
}

void View::removeFromSuperview() {
  PLATFORM_CHECK_MAIN_THREAD();
  auto parent = superview();
  if (!parent) return;
  auto& siblings = parent->subviews_;
  auto self = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
  superview_ = nullptr;
  if (self != siblings.end()) {
    auto keepAlive = *self;  // we may be destroyed with the last reference below
    siblings.erase(self);
    parent->setNeedsLayout();
  }
}

View& View::rootView() {
  View* view = this;
  while (View* parent = view->superview()) view = parent;
  return *view;
}

Window* View::window() { return dynamic_cast<Window*>(&rootView()); }

bool View::isDescendant(const View& ancestor) const {
  for (auto parent = superview(); parent; parent = parent->superview()) {
    if (parent == &ancestor) return true;
  }
  return false;
}

std::shared_ptr<View> View::findView(uint64_t id) {
  if (id_ == id) return shared_from_this();
  for (const auto& child : childrenForSnapshot()) {
    if (auto found = child->findView(id)) return found;
  }
  return nullptr;
}

std::shared_ptr<View> View::findView(std::string_view identifier) {
  if (identifier_ == identifier) return shared_from_this();
  for (const auto& child : childrenForSnapshot()) {
    if (auto found = child->findView(identifier)) return found;
  }
  return nullptr;
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
  if (!constraint) return;
  constraints_.push_back(std::move(constraint));
  setNeedsLayout();
  if (auto parent = superview()) parent->setNeedsLayout();
}

void View::removeConstraint(const LayoutConstraint& constraint) {
  std::erase_if(constraints_, [&](const auto& c) { return c.get() == &constraint; });
  if (auto parent = superview()) parent->setNeedsLayout();
}

void View::setNeedsLayout() {
  PLATFORM_CHECK_MAIN_THREAD();
  needsLayout_ = true;
  markSubtreeNeedsLayout();
}

void View::markSubtreeNeedsLayout() {
  subtreeNeedsLayout_ = true;
  for (auto parent = superview(); parent && !parent->subtreeNeedsLayout_; parent = parent->superview()) {
    parent->subtreeNeedsLayout_ = true;
  }
}

namespace {
// A data source that asks its table for geometry while the table lays out must not start a
// second pass inside the first.
bool layoutPassRunning = false;
}  // namespace

void View::layoutIfNeeded() {
  PLATFORM_CHECK_MAIN_THREAD();
  if (layoutPassRunning) return;
  View& root = rootView();
  if (!root.needsLayout_ && !root.subtreeNeedsLayout_) return;
  layoutPassRunning = true;
  struct Reset {
    ~Reset() { layoutPassRunning = false; }
  } reset;
  root.layoutSubtree();
}

void View::layoutSubtree() {
  auto keepAlive = shared_from_this();
  subtreeNeedsLayout_ = false;
  if (needsLayout_) {
    needsLayout_ = false;
    solveConstraints(*this);
    layoutSubviews();
    if (auto owner = owningController()) owner->viewDidLayoutSubviews();
  }
  const auto children = subviews_;
  for (const auto& child : children) {
    if (child->needsLayout_ || child->subtreeNeedsLayout_) child->layoutSubtree();
  }
}

void View::setBoundsOrigin(Point origin) {
  if (origin == boundsOrigin_) return;
  boundsOrigin_ = origin;
  setNeedsLayout();
}

void View::addGestureRecognizer(std::shared_ptr<TapGestureRecognizer> recognizer) {
  if (recognizer) gestures_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const TapGestureRecognizer& recognizer) {
  std::erase_if(gestures_, [&](const auto& g) { return g.get() == &recognizer; });
}

bool View::handleTap() {
  bool used = false;
  const auto gestures = gestures_;
  for (const auto& gesture : gestures) used = gesture->fire() || used;
  return used;
}

void View::describe(json::Object& out) const {
  out.set("id", json::Value::integer(static_cast<int64_t>(id_)));
  out.set("kind", json::Value::string(std::string(kind())));
  if (!identifier_.empty()) out.set("identifier", json::Value::string(identifier_));
  if (tag_ != 0) out.set("tag", json::Value::integer(tag_));
  out.set("frame", json::Value::array({json::Value::number(frame_.x), json::Value::number(frame_.y),
                                        json::Value::number(frame_.width), json::Value::number(frame_.height)}));
  if (boundsOrigin_ != Point{}) {
    out.set("contentOffset", json::Value::array({json::Value::number(boundsOrigin_.x), json::Value::number(boundsOrigin_.y)}));
  }
  if (hidden_) out.set("hidden", json::Value::boolean(true));
  if (alpha_ != 1) out.set("alpha", json::Value::number(alpha_));
  if (backgroundColor_) out.set("backgroundColor", colorValue(backgroundColor_));
  if (tintColor_) out.set("tintColor", colorValue(tintColor_));
  if (cornerRadius_ != 0) {
    out.set("cornerRadius", json::Value::number(cornerRadius_));
    if (roundedCorners_ != kAllCorners) out.set("roundedCorners", json::Value::integer(roundedCorners_));
  }
  if (clipsToBounds_) out.set("clipsToBounds", json::Value::boolean(true));
  if (borderWidth_ != 0) {
    out.set("borderWidth", json::Value::number(borderWidth_));
    out.set("borderColor", colorValue(borderColor_));
  }
  if (!userInteractionEnabled_) out.set("userInteractionEnabled", json::Value::boolean(false));
  const bool tappable = std::any_of(gestures_.begin(), gestures_.end(), [](const auto& g) { return g->isEnabled(); });
  if (tappable) out.set("tappable", json::Value::boolean(true));
}

bool deliverTap(View& view) {
  PLATFORM_CHECK_MAIN_THREAD();
  if (view.isHiddenInTree()) return false;
  for (const View* v = &view; v; v = v->superview()) {
    if (!v->isUserInteractionEnabled()) return false;
  }
  auto keepAlive = view.shared_from_this();
  for (View* target = &view; target; target = target->superview()) {
    auto targetAlive = target->shared_from_this();
    if (target->handleTap()) return true;
  }
  return false;
}

}  // namespace platform::ui
