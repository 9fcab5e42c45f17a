#include "platform/runtime/Paths.h"

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

AppPaths& current() {
  static AppPaths* paths = new AppPaths();
  return *paths;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

AppPaths defaultAppPaths(const std::string& applicationName, const std::filesystem::path& packagedResources) {
  AppPaths paths;
  const std::string resources = environment("WRENFOLD_RESOURCE_DIR");
  paths.resources = resources.empty() ? packagedResources : std::filesystem::path(resources);
  const std::string data = environment("WRENFOLD_DATA_DIR");
  const std::string xdg = environment("XDG_DATA_HOME");
  const std::string home = environment("HOME");
  if (!data.empty()) {
    paths.data = data;
  } else if (!xdg.empty()) {
    paths.data = std::filesystem::path(xdg) / applicationName;
  } else {
    paths.data = std::filesystem::path(home.empty() ? "." : home) / ".local" / "share" / applicationName;
  }
  return paths;
}

const AppPaths& appPaths() { return current(); }

void setAppPaths(AppPaths paths) { current() = std::move(paths); }

std::filesystem::path dataSubdirectory(const std::string& name) {
  std::error_code error;
  const auto folder = appPaths().data / name;
  std::filesystem::create_directories(folder, error);
  if (error) return {};
  std::filesystem::permissions(appPaths().data, std::filesystem::perms::owner_all, error);
  return folder;
}

}  // namespace platform
