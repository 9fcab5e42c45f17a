/*
 * Provides the fixture for tests of the application entry: SetUp makes the shared application
 * inactive with no key window and installs an ad configuration with a one-second load delay and
 * one house ad, and TearDown clears the key window and makes the application active again.
 * system() hands the delegate a configuration step, the fixture's prompts, tracking and
 * notification services, and an ad start. Both the configuration step and the ad start append to
 * events, so a test can check which ran and in what order. tracking and notifications are built
 * over the same prompts object.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/App/AppDelegate.h"
#include "platform/services/ads/AdService.h"
#include "platform/services/permissions/SystemPrompts.h"
#include "platform/services/permissions/TrackingAuthorization.h"
#include "platform/services/permissions/UserNotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "tests/app/startup/StartupWorld.h"

namespace startuptest {

// The entry over system parts of its own: its own questions, tracking and notification
// services, an ad start that is counted, a service configuration step that is recorded.
// The application starts inactive with no key window; a quick ad service with house ads.
struct EntryTest : StartupTest {
  void SetUp() override {
    StartupTest::SetUp();
    auto& application = platform::ui::Application::shared();
    application.resignActive();
    application.setKeyWindow(nullptr);
    platform::services::AdServiceConfig ads;
    ads.interstitialUnitId = "ca-app-pub-0000000000000000/1000000001";
    ads.bannerUnitId = "ca-app-pub-0000000000000000/1000000002";
    ads.loadDelaySeconds = 1;
    ads.houseAds = {{"house-wrenfold", "https://t.me/wrenfold", "house-wrenfold-banner"}};
    platform::services::AdService::shared().setConfig(ads);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order before the base fixture tears down.
    platform::ui::Application::shared().setKeyWindow(nullptr);
    platform::ui::Application::shared().becomeActive();
    StartupTest::TearDown();
  }

  // Both lambdas capture this, so the returned System must not be used after the fixture is
  // destroyed.
  wrenfold::AppDelegate::System system() {
    return {[this]() -> platform::Result<void> {
              events.push_back("configure");
              // "configure" is recorded before the failure check, so events shows the attempt even
              // when it fails.
              if (configurationFails) return platform::invalid("the service configuration is missing");
              return {};
            },
            prompts, tracking, notifications, [this] { events.push_back("start ads"); }};
  }
  std::shared_ptr<platform::ui::AlertController> alertOnTop(platform::ui::Window& window) const {
    // dynamic_pointer_cast yields null when the topmost controller is not an alert.
    return std::dynamic_pointer_cast<platform::ui::AlertController>(window.topmostViewController());
  }

  std::vector<std::string> events;
  bool configurationFails = false;
  // prompts is declared before tracking and notifications, so it is initialised first; moving it
  // below them would hand them a null pointer.
  std::shared_ptr<platform::services::SystemPrompts> prompts = std::make_shared<platform::services::SystemPrompts>();
  std::shared_ptr<platform::services::TrackingAuthorization> tracking =
      std::make_shared<platform::services::TrackingAuthorization>(prompts);
  std::shared_ptr<platform::services::UserNotificationCenter> notifications =
      std::make_shared<platform::services::UserNotificationCenter>(prompts);
};

}  // namespace startuptest
