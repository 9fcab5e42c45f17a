#include "app/App/LandingViewController.h"

#include "platform/ui/OutletBinder.h"

namespace wrenfold {

void LandingViewController::bindLayout(platform::ui::OutletBinder& binder) {
  binder.outlet("containerView", containerView);
  binder.outlet("loadingIndicator", loadingIndicator);
  binder.outlet("errorLabel", errorLabel);
  binder.outlet("retryButton", retryButton);
  binder.action("retryButtonAction", &LandingViewController::retryButtonAction);
}

}  // namespace wrenfold
