// Serves the fixture window (tests/shell/support/FixtureWindow.h) the way `wrenfold` serves
// the application's, for the browser tests of the shell's page and protocol:
//   shell_fixture_server [--port N]
// Prints "the window is at <address>" and serves until SIGINT or SIGTERM. The shared file
// lives in $WRENFOLD_DATA_DIR (else a new folder under the system's temporary folder).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Paths.h"
#include "platform/ui/Application.h"
#include "shell/server/ShellHost.h"
#include "shell/server/StopSignals.h"
#include "tests/shell/support/FixtureWindow.h"

int main(int argc, char** argv) {
  shell::StopSignals stopSignals;
  uint16_t port = 0;
  if (argc == 3 && std::string(argv[1]) == "--port") port = static_cast<uint16_t>(std::atoi(argv[2]));

  std::filesystem::path data;
  if (const char* folder = std::getenv("WRENFOLD_DATA_DIR")) {
    data = folder;
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "wrenfold-fixture-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    data = pattern;
  }
  std::filesystem::create_directories(data);
  const std::filesystem::path resources = std::filesystem::path(WRENFOLD_SOURCE_DIR) / "resources";
  platform::setAppPaths({resources, data});
  const auto sharedFile = data / "shared-note.txt";
  std::ofstream(sharedFile) << "A file the fixture shares.\n";

  shelltest::FixtureWindow fixture(sharedFile);
  auto& application = platform::ui::Application::shared();
  application.setKeyWindow(fixture.window);
  application.becomeActive();

  shell::ShellHost::Options options;
  options.port = port;
  options.pageFolder = WRENFOLD_SHELL_PAGE_DIR;
  options.fontFolder = resources / "fonts";
  options.colorsFile = resources / "colors.json";
  options.iconFile = resources / "images" / "app-logo.svg";
  shell::ShellHost host(fixture.window, application, options);
  if (auto started = host.start(); !started.ok()) {
    std::fprintf(stderr, "shell_fixture_server: %s\n", started.error().c_str());
    return 1;
  }
  std::printf("shell_fixture_server: the window is at %s\n", host.pageAddress().c_str());
  std::fflush(stdout);
  stopSignals.watch();
  platform::MainQueue::shared().run();
  host.stop();
  return 0;
}
