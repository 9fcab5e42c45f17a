#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class ViewController;

// The application's window: 390 × 844 points, holding the root screen's view and, above it,
// the views of the screens presented modally (in presentation order). It tracks keyboard
// focus. The window counts as always on screen: a new root screen appears at once.
class Window : public View {
 public:
  static constexpr EdgeInsets kSafeAreaInsets{47, 0, 34, 0};
  // How far a page sheet's top sits below the window's top.
  static constexpr double kPageSheetTop = 57;

  Window();
  std::string_view kind() const override { return "window"; }

  // Replaces the root screen: the old one disappears with whatever it presents, the new one
  // fills the window and appears.
  void setRootViewController(std::shared_ptr<ViewController> root);
  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  // The root screen followed by each screen presented on top, bottom to top.
  std::vector<std::shared_ptr<ViewController>> screenStack() const;
  // The topmost presented screen, or the root.
  std::shared_ptr<ViewController> topmostViewController() const;

  // The view with keyboard focus (a text field or text view), or null. Setting it tells the
  // previous one it lost focus.
  std::shared_ptr<View> focusedView() const { return focused_.lock(); }
  void setFocusedView(std::shared_ptr<View> view);
  // Drops focus if the focused view lies inside `subtree`.
  void focusLostInside(View& subtree);

  // Rebuilds the presented screens' views after a present or dismiss.
  void presentationsChanged();

 private:
  std::shared_ptr<ViewController> root_;
  std::weak_ptr<View> focused_;
};

}  // namespace platform::ui
