#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace platform::ui {

class NavigationController;
class OutletBinder;
class TabBarController;

enum class ModalPresentationStyle { PageSheet, FullScreen, OverFullScreen };
// Whether a screen is on screen (between viewDidAppear and viewWillDisappear).
enum class Appearance { OnScreen, OffScreen };

// A screen: owns its root view, made on first access of view() (from its layout, or by
// loadView), then viewDidLoad runs once. Appearance calls (will/did appear and disappear)
// come from the window and the containers as the screen comes on and goes off screen;
// viewDidLayoutSubviews after each layout pass of the root view.
//
// Screens are always held by std::shared_ptr (make them with std::make_shared or the layout
// files). A container owns its children and a presenting screen owns the screen it presents;
// the way back up (parent, presenter) is weak. Main thread only.
class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The root view, loading it first when needed.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return viewLoaded_; }
  // Layout files install how the view is made; without one, loadView makes an empty white
  // view of the window's size.
  void setViewLoader(std::function<std::shared_ptr<View>(ViewController&)> loader) { viewLoader_ = std::move(loader); }

  // Lifecycle hooks for subclasses.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  virtual void viewDidLayoutSubviews() {}
  // Outlets and actions of a screen made from a layout (see OutletBinder).
  virtual void bindLayout(OutletBinder&) {}
  virtual void awakeFromLayout() {}

  // Whether the screen is on screen (between did-appear and will-disappear, roughly).
  bool isVisible() const { return visible_; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  // The item a tab bar shows for this screen; made on first access.
  const std::shared_ptr<TabBarItem>& tabBarItem();
  void setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }

  // Containment.
  std::shared_ptr<ViewController> parent() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
  // The nearest navigation stack or tab bar controller among this screen and its ancestors.
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<TabBarController> tabBarController() const;

  // Modal presentation. A screen presents over the topmost container it belongs to; one
  // presentation at a time per presenter (a second is refused with a debug line). The
  // completion runs when the transition is done (at once: transitions are instant here).
  void present(std::shared_ptr<ViewController> screen, bool animated, std::function<void()> completion = {});
  // Dismisses what this screen (or its container) presents, else this screen itself.
  void dismiss(bool animated, std::function<void()> completion = {});
  std::shared_ptr<ViewController> presentedViewController() const;
  std::shared_ptr<ViewController> presentingViewController() const;
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
  // Whether the last present or dismiss through this screen was animated.
  std::optional<bool> lastTransitionAnimated() const { return lastTransitionAnimated_; }

  // Moves the screen (and the children on screen) on or off screen, calling the appearance
  // hooks once per change; `animated` is handed to the hooks. Used by the window and containers.
  void setAppearance(Appearance appearance, bool animated = false);
  // The children currently on screen inside this container.
  virtual std::vector<std::shared_ptr<ViewController>> visibleChildren() const { return {}; }

  // A weak handle to this screen as `T` (for callbacks and delegates).
  template <typename T>
  std::weak_ptr<T> weakAs() {
    return std::dynamic_pointer_cast<T>(shared_from_this());
  }

  // "ViewController" for the shell; subclasses of the toolkit override it.
  virtual std::string_view kind() const { return "screen"; }

 protected:
  // For loadView overrides.
  void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
  void addChild(const std::shared_ptr<ViewController>& child);
  void removeChild(const std::shared_ptr<ViewController>& child);

 private:
  ViewController* presentationHost();
  void finishDismissal(bool animated);

  std::shared_ptr<View> view_;
  bool viewLoaded_ = false;
  bool visible_ = false;
  std::function<std::shared_ptr<View>(ViewController&)> viewLoader_;
  std::string title_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  std::weak_ptr<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::PageSheet;
  std::optional<bool> lastTransitionAnimated_;
};

}  // namespace platform::ui
