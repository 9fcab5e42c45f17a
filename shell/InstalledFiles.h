#pragma once

#include <filesystem>
#include <optional>

namespace shell {

// The files `wrenfold` is installed with, found relative to the program's own location:
// PREFIX/bin/wrenfold reads PREFIX/share/wrenfold/{resources,page}. A build folder is laid out
// the same way (BUILD/shell/wrenfold beside BUILD/share/wrenfold), so a built program and an
// installed one look alike. No path of the source or build tree is compiled in.
struct InstalledFiles {
  std::filesystem::path resources;  // the packaged resources (layouts, images, fonts, demo data)
  std::filesystem::path page;       // the browser window's own files (HTML, CSS, JavaScript)
};

// The installed files beside the running program; $WRENFOLD_RESOURCE_DIR, when set, names
// another resources folder. None, with the reason on standard error, when a folder is missing
// (a broken installation).
std::optional<InstalledFiles> findInstalledFiles();

// Sets the application's paths (the installed resources, the user's data folder), as every
// command does first. False, with the reason on standard error, when the installation is broken.
bool setInstalledAppPaths();

}  // namespace shell
