#pragma once

#include <functional>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ViewController.h"

namespace wrenfold {

// The launch screen, shown while start-up runs; the window's root until the tab bar takes
// over. Its start-up behaviour is built on these outlets by the launch sequence.
class LandingViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* kTypeName = "LandingViewController";

  platform::ui::Outlet<platform::ui::View> containerView;
  platform::ui::Outlet<platform::ui::ActivityIndicatorView> loadingIndicator;
  platform::ui::Outlet<platform::ui::Label> errorLabel;
  platform::ui::Outlet<platform::ui::Button> retryButton;
  // Called once start-up has succeeded; set by the application entry.
  std::function<void()> loadingCompletion;

  void bindLayout(platform::ui::OutletBinder& binder) override;
  virtual void retryButtonAction() {}
};

}  // namespace wrenfold
