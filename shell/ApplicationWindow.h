#pragma once

#include <memory>
#include <optional>

#include "app/App/AppDelegate.h"
#include "platform/ui/Window.h"

namespace shell {

// The application running in its key window, as its entry launched it. Keep it for as long as
// the application runs.
struct LaunchedApplication {
  std::shared_ptr<platform::ui::Window> window;
  wrenfold::ApplicationLaunch launch;
};

// Sets the application's paths (the packaged resources, the user's data folder) and launches
// the application into a new window: services configured, the launch screen as root, which
// hands over to the tab bar once start-up has succeeded. None, with the reason on standard
// error, when the application does not finish launching. Main thread, once.
std::optional<LaunchedApplication> launchApplicationWindow();

}  // namespace shell
