#include "shell/ApplicationWindow.h"

#include <cstdio>

#include "shell/InstalledFiles.h"

namespace shell {

std::optional<LaunchedApplication> launchApplicationWindow() {
  if (!setInstalledAppPaths()) return std::nullopt;
  auto window = std::make_shared<platform::ui::Window>();
  std::string error;
  auto launch = wrenfold::launchApplication(window, &error);
  if (!launch) {
    std::fprintf(stderr, "wrenfold: the application did not launch: %s\n", error.c_str());
    return std::nullopt;
  }
  return LaunchedApplication{std::move(window), std::move(*launch)};
}

}  // namespace shell
