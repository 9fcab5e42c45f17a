#include "shell/Bootstrap.h"

#include <cstdio>

#include "Network/BackendSetup.h"
#include "shell/InstalledFiles.h"

namespace shell {

std::optional<platform::services::EmbeddedServices> bootstrapServices() {
  if (!setInstalledAppPaths()) return std::nullopt;
  std::string error;
  auto services = wrenfold::configureBackend(&error);
  if (!services) std::fprintf(stderr, "wrenfold: %s\n", error.c_str());
  return services;
}

std::optional<std::filesystem::path> configuredStoreFile() {
  if (!setInstalledAppPaths()) return std::nullopt;
  std::string error;
  auto config = wrenfold::readServiceConfiguration(&error);
  if (!config) {
    std::fprintf(stderr, "wrenfold: %s\n", error.c_str());
    return std::nullopt;
  }
  return config->embedded.storeFile;
}

std::unique_ptr<platform::services::TreeStore> openExistingStore(platform::services::StoreError* error) {
  auto file = configuredStoreFile();
  if (!file) return nullptr;
  std::error_code ec;
  if (!std::filesystem::exists(*file, ec)) {
    *error = {platform::services::StoreError::Kind::cannotOpen,
              "there is no store at " + file->string() + " yet (the application or `wrenfold list` makes one)"};
    return nullptr;
  }
  return platform::services::TreeStore::openExisting(*file, error);
}

int reportStoreFault(const platform::services::StoreError& error) {
  std::fprintf(stderr, "wrenfold: %s\n", wrenfold::describeStoreFault(error).c_str());
  return 1;
}

}  // namespace shell
