#pragma once

#include <memory>

#include "platform/services/permissions/SystemPrompts.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/MainLoop.h"

namespace permissionstest {

// A key window with a plain root screen, the application active, and prompts of its own.
struct PromptTest : testsupport::MainQueueTest {
  void SetUp() override {
    MainQueueTest::SetUp();
    window->setRootViewController(root);
    platform::ui::Application::shared().setKeyWindow(window);
    platform::ui::Application::shared().becomeActive();
  }
  void TearDown() override {
    platform::ui::Application::shared().setKeyWindow(nullptr);
    MainQueueTest::TearDown();
  }
  // The alert on top of the window, or null.
  std::shared_ptr<platform::ui::AlertController> alertOnTop() const {
    return std::dynamic_pointer_cast<platform::ui::AlertController>(window->topmostViewController());
  }

  std::shared_ptr<platform::ui::Window> window = std::make_shared<platform::ui::Window>();
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::services::SystemPrompts> prompts = std::make_shared<platform::services::SystemPrompts>();
};

}  // namespace permissionstest
