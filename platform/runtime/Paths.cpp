#include "platform/runtime/Paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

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
  const auto folder = appPaths().data / name;
  return createPrivateFolder(folder) ? folder : std::filesystem::path();
}

bool createPrivateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (folder.empty()) return false;
  if (std::filesystem::is_directory(folder, error)) return true;
  // The missing folders, innermost first; made outermost first.
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, error);
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // mkdir's mode can only lose bits to the umask, never gain any.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return std::filesystem::is_directory(folder, error);
}

}  // namespace platform
