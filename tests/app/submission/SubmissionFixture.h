#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/App/ScreenFactory.h"
#include "app/Models/AppViewModel.h"
#include "app/Network/Utility.h"
#include "platform/runtime/Paths.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/app/network/Fixtures.h"
#include "tests/support/MainLoop.h"

namespace submissiontest {

inline const char* kDevice = "DEVICE-A";

// The one set of in-memory services of this test binary. The shared gateway keeps the
// services it first sees, so every test reuses these and resets the tree instead.
inline testsupport::MemoryServices& memoryServices() {
  static testsupport::MemoryServices* services = [] {
    auto* made = new testsupport::MemoryServices("{}");
    platform::services::configureServices(made->set);
    return made;
  }();
  return *services;
}

inline wrenfold::Category category(const std::string& id, const std::string& title, int64_t order = 0) {
  return wrenfold::Category{id, title, "subtitle of " + title, "https://example.invalid/" + id + ".png", 1, order};
}

// A main queue with a manual clock, the packaged layouts, the database tree `tree()` as the
// whole store, this device's identity kDevice and a window whose root is a navigation stack
// over a plain screen (standing in for Home).
class SubmissionTest : public testsupport::MainQueueTest {
 protected:
  void SetUp() override {
    MainQueueTest::SetUp();
    platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", ::testing::TempDir()});
    auto& services = memoryServices();
    setTree("{}");
    services.faulty->setWriteError(std::nullopt);
    wrenfold::Utility::shared().deviceId = kDevice;
    wrenfold::AppViewModel::shared().categories = {category("tech", "Tech"), category("news", "News", 1)};
    home = std::make_shared<platform::ui::ViewController>();
    stack = platform::ui::NavigationController::make(home);
    window->setRootViewController(stack);
  }
  void TearDown() override {
    memoryServices().faulty->releaseHeldReads();
    window->setRootViewController(nullptr);
    MainQueueTest::TearDown();
  }

  void setTree(const std::string& json) {
    platform::services::StoreError error;
    ASSERT_TRUE(memoryServices().store->set({}, testsupport::parseJson(json), &error)) << error.message;
  }
  platform::json::Value tree() { return testsupport::wholeTree(*memoryServices().store); }

  // Makes the screen from its layout and pushes it on the stack, without animation.
  template <typename Screen>
  std::shared_ptr<Screen> push() {
    auto screen = wrenfold::instantiateScreen<Screen>(wrenfold::kMainLayout);
    stack->pushViewController(screen, false);
    return screen;
  }

  std::shared_ptr<platform::ui::Window> window = std::make_shared<platform::ui::Window>();
  std::shared_ptr<platform::ui::ViewController> home;
  std::shared_ptr<platform::ui::NavigationController> stack;
};

}  // namespace submissiontest
