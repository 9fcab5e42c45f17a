#pragma once

namespace platform::ui {

class View;

// Gives each subview of `container` that has active constraints its frame, in the
// container's coordinates. Per axis a subview needs two of {start edge, end edge, centre,
// size}; a missing size comes from the intrinsic content size, else the current frame; a
// missing position keeps the current one. Inequalities on a size clamp it. A constraint that
// names a sibling is applied after that sibling is placed; one that names a view outside the
// container uses that view's last frame. Main thread only.
void solveConstraints(View& container);

}  // namespace platform::ui
