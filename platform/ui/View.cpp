/*
 * Builds the view tree and its layout pass. Each view owns its subviews through shared pointers
 * and points back to its superview with a plain pointer, which removeFromSuperview and the
 * destructor clear. Geometry and constraint changes set needsLayout_ on a view and
 * subtreeNeedsLayout_ on it and its ancestors. layoutIfNeeded then walks down from the root,
 * solving constraints and calling layoutSubviews only where needsLayout_ is set, and it descends
 * only into flagged branches. One static property table serves both for reading layout JSON and
 * for describing a view, and deliverTap offers a tap to a view and then to its ancestors.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <atomic>

#include "platform/runtime/Fatal.h"
#include "platform/runtime/ThreadCheck.h"
#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/LayoutProperties.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewProperty.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// The counter is pre-incremented, so the first id is 1; the atomic keeps ids distinct even across
// threads.
uint64_t nextViewId() {
  static std::atomic<uint64_t> counter{0};
  return ++counter;
}

}  // namespace

View::View() : id_(nextViewId()) { PLATFORM_CHECK_MAIN_THREAD(); }

View::View(Rect frame) : id_(nextViewId()), frame_(frame) { PLATFORM_CHECK_MAIN_THREAD(); }

// Children can outlive this view through other shared owners, so their back pointers are cleared
// to keep superview() from pointing at a destroyed view.
View::~View() {
  for (const auto& child : subviews_) child->superview_ = nullptr;
}

void View::setFrame(Rect frame) {
  // Returning early stops a layout pass that reassigns the same frame from marking the tree again.
  if (frame == frame_) return;
  const bool resized = frame.size() != frame_.size();
  frame_ = frame;
  // A size change reruns this view's own solve and layoutSubviews. A pure move only flags the
  // branch so the pass reaches it: (0,0,100,50) to (10,0,100,50) takes the else path.
  if (resized) {
    setNeedsLayout();
  } else {
    markSubtreeNeedsLayout();
  }
}

// Each ancestor adds its frame origin and subtracts its bounds origin, the scroll offset. Example:
// a child at (10,20) under a root at (0,100) scrolled by (0,30) gives (10, 20+100-30) = (10,90).
Rect View::frameInRoot() const {
  Rect rect = frame_;
  for (auto parent = superview(); parent; parent = parent->superview()) {
    rect.x += parent->frame_.x - parent->boundsOrigin_.x;
    rect.y += parent->frame_.y - parent->boundsOrigin_.y;
  }
  return rect;
}

EdgeInsets View::safeAreaInsets() const {
  // Walks up to the first view with explicit insets; a tree with none yields zero insets.
  if (safeAreaInsets_) return *safeAreaInsets_;
  if (auto parent = superview()) return parent->safeAreaInsets();
  return {};
}

// Passing nullopt makes the view inherit from its superview again; either way its layout reruns.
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
  // A null view is ignored.
  if (!view) return;
  // isDescendant(*view) asks whether `view` is an ancestor of this view, so this refuses any
  // insertion that would form a cycle.
  if (view.get() == this || isDescendant(*view)) fatalError("A view cannot become a subview of itself");
  // Within the same parent, the removal below shifts later siblings down one, so an index past the
  // current slot drops by one. Example: [A,B,C], insert A at 2: A is at 0 < 2, index becomes 1,
  // and inserting into [B,C] gives [B,A,C].
  if (view->superview() == this) {
    auto current = std::find(subviews_.begin(), subviews_.end(), view);
    if (static_cast<size_t>(current - subviews_.begin()) < index) --index;
  }
  auto keep = view;  // removeFromSuperview may drop the last owner
  keep->removeFromSuperview();
  // An index past the end appends.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superview_ = this;
  // Both the child and this parent are marked, so the next pass re-solves the child and lets the
  // parent place it.
  keep->setNeedsLayout();
  setNeedsLayout();
}

void View::removeFromSuperview() {
  PLATFORM_CHECK_MAIN_THREAD();
  auto parent = superview();
  if (!parent) return;
  auto& siblings = parent->subviews_;
  // Matches by address.
  auto self = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
  superview_ = nullptr;
  if (self != siblings.end()) {
    auto keepAlive = *self;  // we may be destroyed with the last reference below
    siblings.erase(self);
    // Only the parent is marked; the removed view keeps its own layout flags.
    parent->setNeedsLayout();
  }
}

// Follows superview pointers to the top; a detached view is its own root.
View& View::rootView() {
  View* view = this;
  while (View* parent = view->superview()) view = parent;
  return *view;
}

// Only a tree whose root is a Window has a window; otherwise this returns null.
Window* View::window() { return dynamic_cast<Window*>(&rootView()); }

bool View::isDescendant(const View& ancestor) const {
  for (auto parent = superview(); parent; parent = parent->superview()) {
    if (parent == &ancestor) return true;
  }
  return false;
}

// Depth-first preorder over childrenForSnapshot, so views that a subclass adds there are searched
// too; the first match wins.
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

// The header says a view's subviews get their frames when the view itself is solved, so the
// superview must be marked too for this constraint to take effect.
void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
  if (!constraint) return;
  constraints_.push_back(std::move(constraint));
  setNeedsLayout();
  if (auto parent = superview()) parent->setNeedsLayout();
}

void View::removeConstraint(const LayoutConstraint& constraint) {
  // Removes by address, so every entry holding that constraint goes.
  std::erase_if(constraints_, [&](const auto& c) { return c.get() == &constraint; });
  if (auto parent = superview()) parent->setNeedsLayout();
}

void View::setNeedsLayout() {
  PLATFORM_CHECK_MAIN_THREAD();
  // needsLayout_ makes the next pass re-solve this view; markSubtreeNeedsLayout makes the walk
  // from the root reach it.
  needsLayout_ = true;
  markSubtreeNeedsLayout();
}

void View::markSubtreeNeedsLayout() {
  subtreeNeedsLayout_ = true;
  // The climb stops at the first already-flagged ancestor, so marking many views in one branch
  // stays cheap.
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
  // A nested call returns at once, leaving any newly set flags for a later pass.
  if (layoutPassRunning) return;
  View& root = rootView();
  // Always starts from the root, so calling this on any view lays out its whole tree; a clean tree
  // does nothing.
  if (!root.needsLayout_ && !root.subtreeNeedsLayout_) return;
  layoutPassRunning = true;
  // The guard clears the flag on every exit, including an exception thrown from layoutSubviews or
  // a controller hook.
  struct Reset {
    ~Reset() { layoutPassRunning = false; }
  } reset;
  root.layoutSubtree();
}

void View::layoutSubtree() {
  // A hook or layoutSubviews may detach this view; the local owner keeps it alive until the walk
  // is done.
  auto keepAlive = shared_from_this();
  // Cleared before any work, so marks made while this branch is laid out set the flag again and
  // are picked up by a later pass instead of being lost.
  subtreeNeedsLayout_ = false;
  if (needsLayout_) {
    needsLayout_ = false;
    // Order matters: constraints give the subviews their frames, layoutSubviews places what they
    // leave open, and then the owning controller is told.
    solveConstraints(*this);
    layoutSubviews();
    if (auto owner = owningController()) owner->viewDidLayoutSubviews();
  }
  // A copy, because layoutSubviews or a child's pass may add or remove subviews; only flagged
  // children are visited.
  const auto children = subviews_;
  for (const auto& child : children) {
    if (child->needsLayout_ || child->subtreeNeedsLayout_) child->layoutSubtree();
  }
}

void View::setBoundsOrigin(Point origin) {
  if (origin == boundsOrigin_) return;
  // The offset shifts the content, so the view's layout reruns.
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
  // A copy, because a fired action may add or remove recognizers. fire() is called before the ||,
  // so no recognizer is skipped once one returns true.
  const auto gestures = gestures_;
  for (const auto& gesture : gestures) used = gesture->fire() || used;
  return used;
}

std::span<const ViewProperty<View>> View::properties() {
  using Value = json::Value;
  using Node = json::Object;
  // Built once on first use. Each entry has a reader (null for describe-only entries) and a
  // describer; most describers return nullopt at the default value, so descriptions carry mostly
  // what differs from a fresh view.
  static const ViewProperty<View> table[] = {
      {"id", nullptr, [](const View& v) -> std::optional<Value> { return Value::integer(static_cast<int64_t>(v.id_)); }},
      {"kind", nullptr, [](const View& v) -> std::optional<Value> { return Value::string(std::string(v.kind())); }},
      {"identifier", nullptr,
       [](const View& v) -> std::optional<Value> {
         if (v.identifier_.empty()) return std::nullopt;
         return Value::string(v.identifier_);
       }},
      {"tag",
       [](View& v, const Value& value, const Node&) {
         // Non-numbers are ignored; static_cast truncates toward zero, so 2.9 becomes 2.
         if (auto tag = value.exactDouble()) v.setTag(static_cast<int>(*tag));
       },
       [](const View& v) -> std::optional<Value> {
         if (v.tag_ == 0) return std::nullopt;
         return Value::integer(v.tag_);
       }},
      {"frame",
       [](View& v, const Value& value, const Node&) {
         if (auto frame = layoutvalue::rect(value)) v.setFrame(*frame);
       },
       [](const View& v) -> std::optional<Value> {
         // Described as [x, y, width, height].
         return Value::array({Value::number(v.frame_.x), Value::number(v.frame_.y), Value::number(v.frame_.width),
                              Value::number(v.frame_.height)});
       }},
      {"contentOffset", nullptr,
       [](const View& v) -> std::optional<Value> {
         // Describe-only, and present only while the view is scrolled.
         if (v.boundsOrigin_ == Point{}) return std::nullopt;
         return Value::array({Value::number(v.boundsOrigin_.x), Value::number(v.boundsOrigin_.y)});
       }},
      {"hidden",
       [](View& v, const Value& value, const Node&) {
         if (auto hidden = value.asBool()) v.setHidden(*hidden);
       },
       [](const View& v) -> std::optional<Value> {
         if (!v.hidden_) return std::nullopt;
         return Value::boolean(true);
       }},
      {"alpha",
       [](View& v, const Value& value, const Node&) {
         if (auto alpha = value.exactDouble()) v.setAlpha(*alpha);
       },
       [](const View& v) -> std::optional<Value> {
         // An alpha of 1 is the default and is left out.
         if (v.alpha_ == 1) return std::nullopt;
         return Value::number(v.alpha_);
       }},
      {"backgroundColor",
       [](View& v, const Value& value, const Node&) {
         if (auto color = layoutvalue::color(value)) v.setBackgroundColor(*color);
       },
       [](const View& v) -> std::optional<Value> {
         if (!v.backgroundColor_) return std::nullopt;
         return describedvalue::color(*v.backgroundColor_);
       }},
      {"tintColor",
       [](View& v, const Value& value, const Node&) {
         if (auto color = layoutvalue::color(value)) v.setTintColor(*color);
       },
       [](const View& v) -> std::optional<Value> {
         if (!v.tintColor_) return std::nullopt;
         return describedvalue::color(*v.tintColor_);
       }},
      {"cornerRadius",
       [](View& v, const Value& value, const Node&) {
         if (auto radius = value.exactDouble()) v.setCornerRadius(*radius);
       },
       [](const View& v) -> std::optional<Value> {
         if (v.cornerRadius_ == 0) return std::nullopt;
         return Value::number(v.cornerRadius_);
       }},
      // Layouts name the corners (["topLeft", "bottomRight"]); the description gives the bits.
      {"roundedCorners", [](View& v, const Value& value, const Node&) { v.setRoundedCorners(layoutvalue::corners(value)); },
       [](const View& v) -> std::optional<Value> {
         // Left out when it changes nothing: with no radius, or with all four corners set.
         // Example: topLeft and bottomRight give 1 + 8 = 9.
         if (v.cornerRadius_ == 0 || v.roundedCorners_ == kAllCorners) return std::nullopt;
         return Value::integer(v.roundedCorners_);
       }},
      {"clipsToBounds",
       [](View& v, const Value& value, const Node&) {
         if (auto clips = value.asBool()) v.setClipsToBounds(*clips);
       },
       [](const View& v) -> std::optional<Value> {
         if (!v.clipsToBounds_) return std::nullopt;
         return Value::boolean(true);
       }},
      {"borderWidth",
       [](View& v, const Value& value, const Node&) {
         if (auto width = value.exactDouble()) v.setBorderWidth(*width);
       },
       [](const View& v) -> std::optional<Value> {
         if (v.borderWidth_ == 0) return std::nullopt;
         return Value::number(v.borderWidth_);
       }},
      // Shown (null when none) whenever there is a border.
      {"borderColor",
       [](View& v, const Value& value, const Node&) {
         if (auto color = layoutvalue::color(value)) v.setBorderColor(*color);
       },
       [](const View& v) -> std::optional<Value> {
         if (v.borderWidth_ == 0) return std::nullopt;
         return describedvalue::color(v.borderColor_);
       }},
      {"userInteractionEnabled",
       [](View& v, const Value& value, const Node&) {
         if (auto enabled = value.asBool()) v.setUserInteractionEnabled(*enabled);
       },
       [](const View& v) -> std::optional<Value> {
         // Only the non-default false is reported.
         if (v.userInteractionEnabled_) return std::nullopt;
         return Value::boolean(false);
       }},
      {"tappable", nullptr,
       [](const View& v) -> std::optional<Value> {
         // Tappable means at least one recognizer is enabled; with none, the property is left out.
         const bool tappable =
             std::any_of(v.gestures_.begin(), v.gestures_.end(), [](const auto& g) { return g->isEnabled(); });
         if (!tappable) return std::nullopt;
         return Value::boolean(true);
       }},
  };
  return table;
}

// Reading and describing walk the same table, so an entry added there is handled both ways.
void View::applyLayoutProperties(const json::Object& node) { readProperties(*this, properties(), node); }

void View::describe(json::Object& out) const { describeProperties(*this, properties(), out); }

bool deliverTap(View& view) {
  PLATFORM_CHECK_MAIN_THREAD();
  // A view inside a hidden branch gets no tap, and neither do its ancestors.
  if (view.isHiddenInTree()) return false;
  // Interaction must be enabled on the view and on every ancestor; one disabled view blocks the
  // whole chain.
  for (const View* v = &view; v; v = v->superview()) {
    if (!v->isUserInteractionEnabled()) return false;
  }
  // Handlers may detach views, so the tapped view and each current target are held while their
  // handlers run.
  auto keepAlive = view.shared_from_this();
  for (View* target = &view; target; target = target->superview()) {
    auto targetAlive = target->shared_from_this();
    // The first view that uses the tap ends the walk; views above it get nothing.
    if (target->handleTap()) return true;
  }
  return false;
}

}  // namespace platform::ui
