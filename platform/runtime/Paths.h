#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Where the running application keeps its files. Set once at start, before other threads
// exist; read from any thread afterwards.
struct AppPaths {
  // Folder of packaged resources (layouts, images, configuration); read-only.
  std::filesystem::path resources;
  // The application's own data folder (store, key store, caches); created on demand, mode
  // 0700, by createPrivateFolder. A folder that exists already is used as it is.
  std::filesystem::path data;
};

// The paths in force. Until set, resources come from $WRENFOLD_RESOURCE_DIR or the given
// default, and data from $WRENFOLD_DATA_DIR, else $XDG_DATA_HOME/<name>, else
// ~/.local/share/<name>.
const AppPaths& appPaths();
void setAppPaths(AppPaths paths);
AppPaths defaultAppPaths(const std::string& applicationName, const std::filesystem::path& packagedResources);

// A folder under the data folder, created by createPrivateFolder. Empty path on failure.
std::filesystem::path dataSubdirectory(const std::string& name);

// Creates `folder` and every missing folder above it, each new one with mode 0700 (the
// owner's alone; a umask can only take bits away); folders that exist keep their mode,
// whoever named them.
// True when `folder` is a folder afterwards. Any thread.
bool createPrivateFolder(const std::filesystem::path& folder);

}  // namespace platform
