/*
 * Sets the installed paths, then launches the application into a new window, returning the window
 * and the launch result together so the caller can keep both alive; failures print and give none.
 */
#include "shell/ApplicationWindow.h"

#include <cstdio>

#include "shell/InstalledFiles.h"

namespace shell {

std::optional<LaunchedApplication> launchApplicationWindow() {
  if (!setInstalledAppPaths()) return std::nullopt;
  auto window = std::make_shared<platform::ui::Window>();
  auto launch = wrenfold::launchApplication(window);
  if (!launch.ok()) {
    std::fprintf(stderr, "wrenfold: the application did not launch: %s\n", launch.error().c_str());
    return std::nullopt;
  }
  return LaunchedApplication{std::move(window), std::move(launch).value()};
}

}  // namespace shell
