#include "shell/InstalledFiles.h"

#include <cstdio>
#include <cstdlib>

#include "platform/runtime/ExecutablePath.h"
#include "platform/runtime/Paths.h"

namespace shell {
namespace {

bool isFolder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

std::optional<InstalledFiles> findInstalledFiles() {
  const std::filesystem::path program = platform::executablePath();
  if (program.empty()) {
    std::fprintf(stderr, "wrenfold: cannot tell where the program is installed (/proc/self/exe is unreadable)\n");
    return std::nullopt;
  }
  const std::filesystem::path share = program.parent_path().parent_path() / "share" / "wrenfold";
  InstalledFiles files{share / "resources", share / "page"};
  if (const char* resources = std::getenv("WRENFOLD_RESOURCE_DIR"); resources && *resources) {
    files.resources = resources;
  }
  for (const auto& folder : {files.resources, files.page}) {
    if (!isFolder(folder)) {
      std::fprintf(stderr, "wrenfold: the installation is incomplete: %s is missing (install wrenfold again)\n",
                   folder.c_str());
      return std::nullopt;
    }
  }
  return files;
}

bool setInstalledAppPaths() {
  const auto files = findInstalledFiles();
  if (!files) return false;
  platform::setAppPaths(platform::defaultAppPaths("wrenfold", files->resources));
  return true;
}

}  // namespace shell
