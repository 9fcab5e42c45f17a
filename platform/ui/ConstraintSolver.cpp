/*
 * Places a container's constrained subviews one at a time in dependency order. run splits the
 * subviews into those counted as placed at once and those pending, then sweeps the pending list,
 * placing each view whose sibling references are already placed. place gathers, per axis, the
 * start, end, centre and size values its constraints yield, and resolve turns these into an origin
 * and a length. The placed_ set is shared by ready and place, and this placement order lets a
 * constraint read a sibling's fresh frame.
 */
#include "platform/ui/ConstraintSolver.h"

#include <algorithm>
#include <optional>
#include <set>

#include "platform/ui/View.h"

namespace platform::ui {
namespace {

enum class Axis { Horizontal, Vertical };
enum class Role { Start, End, Center, Size };

// What one view's constraints say about one axis: an unset optional means no constraint fixed that
// value, and sizeMin starts at 0.
struct AxisValues {
  std::optional<double> start, end, center, size;
  double sizeMin = 0;
  std::optional<double> sizeMax;
};

Axis axisOf(LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::CenterX:
    case LayoutAttribute::Width: return Axis::Horizontal;
    case LayoutAttribute::Top:
    case LayoutAttribute::Bottom:
    case LayoutAttribute::CenterY:
    case LayoutAttribute::Height: return Axis::Vertical;
  }
  return Axis::Vertical;
}

Role roleOf(LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Top: return Role::Start;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Bottom: return Role::End;
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY: return Role::Center;
    case LayoutAttribute::Width:
    case LayoutAttribute::Height: return Role::Size;
  }
  return Role::Size;
}

// Leading and trailing are read as left and right.
double valueIn(const Rect& rect, LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading: return rect.minX();
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing: return rect.maxX();
    case LayoutAttribute::Top: return rect.minY();
    case LayoutAttribute::Bottom: return rect.maxY();
    case LayoutAttribute::CenterX: return rect.midX();
    case LayoutAttribute::CenterY: return rect.midY();
    case LayoutAttribute::Width: return rect.width;
    case LayoutAttribute::Height: return rect.height;
  }
  return 0;
}

// Constraints whose second item is the view itself are ignored here and in place, so a view that
// has only those keeps its frame.
bool hasActiveConstraints(const View& view) {
  return std::any_of(view.constraints().begin(), view.constraints().end(),
                     [&view](const auto& c) { return c->isActive() && c->second().get() != &view; });
}

class Solver {
 public:
  explicit Solver(View& container) : container_(container) {}

  void run() {
    // Views without such constraints count as placed at once, so siblings may refer to their
    // current frames.
    std::vector<View*> pending;
    for (const auto& subview : container_.subviews()) {
      if (hasActiveConstraints(*subview)) {
        pending.push_back(subview.get());
      } else {
        placed_.insert(subview.get());
      }
    }
    // Each sweep removes at least one view or ends the loop, so the loop terminates.
    while (!pending.empty()) {
      bool progress = false;
      for (auto it = pending.begin(); it != pending.end();) {
        // Placing a view adds it to placed_ during the sweep, so a view later in the list can
        // become ready in the same sweep.
        if (ready(**it)) {
          place(**it);
          it = pending.erase(it);
          progress = true;
        } else {
          ++it;
        }
      }
      if (!progress) {
        // A cycle or a reference to a view that never gets placed: use what is known.
        for (View* view : pending) place(*view);
        break;
      }
    }
  }

 private:
  // Whether every view the constraints name has its frame for this pass.
  bool ready(const View& view) const {
    // Only unplaced siblings block. The container, the view itself and views outside the container
    // are always usable; an outside view contributes its last frame.
    for (const auto& constraint : view.constraints()) {
      if (!constraint->isActive() || !constraint->hasSecond()) continue;
      auto second = constraint->second();
      if (!second || second.get() == &container_ || second.get() == &view) continue;
      if (second->superview() == &container_ && !placed_.count(second.get())) return false;
    }
    return true;
  }

  // The rectangle of `other` in the container's coordinates.
  std::optional<Rect> rectOf(const View& other, bool safeArea) const {
    // The container is taken at origin zero in its own coordinates, shrunk by its safe-area insets
    // when asked. Example: 390 × 844 with insets top 47 and bottom 34 gives {0, 47, 390, 763}.
    if (&other == &container_) {
      Rect rect = container_.bounds();
      rect.x = rect.y = 0;
      if (safeArea) {
        const EdgeInsets insets = container_.safeAreaInsets();
        rect = {insets.left, insets.top, rect.width - insets.left - insets.right,
                rect.height - insets.top - insets.bottom};
      }
      return rect;
    }
    // A sibling's frame is already in the container's coordinates.
    if (other.superview() == &container_) return other.frame();
    // Other views are converted through root coordinates: their root position minus the
    // container's, plus the container's bounds origin.
    const Rect theirs = other.frameInRoot();
    const Rect ours = container_.frameInRoot();
    return Rect{theirs.x - ours.x + container_.bounds().x, theirs.y - ours.y + container_.bounds().y, theirs.width,
                theirs.height};
  }

  void place(View& view) {
    AxisValues axes[2];
    // Constraints are read in order, so for an edge or centre a later equality overwrites an
    // earlier value, while an inequality only fills a slot that is still empty.
    for (const auto& constraint : view.constraints()) {
      if (!constraint->isActive()) continue;
      std::optional<double> value;
      if (!constraint->hasSecond()) {
        // With no second item the constant is the value itself, such as a fixed width.
        value = constraint->constant();
      } else if (auto second = constraint->second()) {
        if (second.get() == &view) continue;
        // A second item whose rectangle is in the container's coordinates makes the value a
        // position in those coordinates too.
        if (auto rect = rectOf(*second, constraint->secondIsSafeArea())) value = valueIn(*rect, constraint->secondAttribute()) + constraint->effectiveConstant();
      }
      if (!value) continue;
      AxisValues& axis = axes[axisOf(constraint->attribute()) == Axis::Horizontal ? 0 : 1];
      const Role role = roleOf(constraint->attribute());
      const LayoutRelation relation = constraint->relation();
      // For sizes, equality sets the length, greater-or-equal keeps the largest minimum, and
      // less-or-equal keeps the last maximum seen.
      if (role == Role::Size) {
        if (relation == LayoutRelation::Equal) axis.size = *value;
        if (relation == LayoutRelation::GreaterOrEqual) axis.sizeMin = std::max(axis.sizeMin, *value);
        if (relation == LayoutRelation::LessOrEqual) axis.sizeMax = *value;
        continue;
      }
      std::optional<double>& slot = role == Role::Start ? axis.start : role == Role::End ? axis.end : axis.center;
      if (relation == LayoutRelation::Equal || !slot) slot = *value;
    }
    // The current frame and the intrinsic size fill in whatever the constraints leave open.
    const Rect current = view.frame();
    const Size intrinsic = view.intrinsicContentSize();
    const auto [x, width] = resolve(axes[0], current.x, current.width, intrinsic.width);
    const auto [y, height] = resolve(axes[1], current.y, current.height, intrinsic.height);
    view.setFrame({x, y, width, height});
    placed_.insert(&view);
  }

  // The length is taken from the first that applies: an explicit size, both edges, start and
  // centre, end and centre, a non-negative intrinsic size, else the current size.
  static std::pair<double, double> resolve(const AxisValues& axis, double origin, double size, double intrinsic) {
    double length = size;
    if (axis.size) {
      length = *axis.size;
    } else if (axis.start && axis.end) {
      length = *axis.end - *axis.start;
    } else if (axis.start && axis.center) {
      length = 2 * (*axis.center - *axis.start);
    } else if (axis.end && axis.center) {
      length = 2 * (*axis.end - *axis.center);
    } else if (intrinsic >= 0) {
      length = intrinsic;
    }
    length = std::max(length, axis.sizeMin);
    // When a maximum lies below the minimum, the minimum wins. Example: start 20, end 370 and
    // sizeMax 300 give 350 clamped to 300, at origin 20.
    if (axis.sizeMax) length = std::min(length, std::max(*axis.sizeMax, axis.sizeMin));
    length = std::max(length, 0.0);
    // The origin follows the start edge, else the end edge minus the length, else the centre minus
    // half the length, else the current origin.
    if (axis.start) return {*axis.start, length};
    if (axis.end) return {*axis.end - length, length};
    if (axis.center) return {*axis.center - length / 2, length};
    return {origin, length};
  }

  View& container_;
  // The views whose frames are final for this pass; ready reads it and place adds to it.
  std::set<const View*> placed_;
};

}  // namespace

// A fresh Solver per call, so placed_ starts empty on every pass.
void solveConstraints(View& container) { Solver(container).run(); }

}  // namespace platform::ui
