/*
 * Swaps the window's root from the launch screen to the tab bar. willConnect installs the landing
 * screen and wires its completion to startupSucceeded, which starts an interstitial load and then
 * installs the tabs.
 */
#include "app/App/SceneDelegate.h"

#include "app/App/ScreenFactory.h"
#include "app/App/TabBarViewController.h"
#include "app/Network/Utility.h"
#include "app/Services/Ads/GoogleAdsManager.h"
#include "platform/runtime/BindWeak.h"

namespace wrenfold {

void SceneDelegate::willConnect(const std::shared_ptr<Scene>& scene, const SceneSession& /*session*/,
                                const SceneConnectionOptions& /*options*/) {
  // Non-window scenes return here, before the device identity is set up.
  if (!std::dynamic_pointer_cast<WindowScene>(scene)) return;
  auto landing = instantiateScreen<LandingViewController>(kMainLayout);
  landing->loadingCompletion = platform::bindWeak(&SceneDelegate::startupSucceeded, this);
  if (window) window->setRootViewController(landing);
  Utility::shared().setupDeviceId();
}

void SceneDelegate::startupSucceeded() {
  // Started before the window check, so it runs even when there is no window to show the tabs.
  GoogleAdsManager::shared().loadInterstitial();
  auto tabs = std::make_shared<TabBarViewController>();
  if (!window) return;
  window->setRootViewController(tabs);
  // Questions of the system float above the application: bring an open one back on top.
  if (systemPrompts) systemPrompts->showPending(*window);
}

}  // namespace wrenfold
