#include "shell/Bootstrap.h"

#include <cstdio>

#include "app/Network/BackendSetup.h"
#include "platform/runtime/QuotedText.h"
#include "shell/InstalledFiles.h"

namespace shell {

std::optional<platform::services::EmbeddedServices> bootstrapServices() {
  if (!setInstalledAppPaths()) return std::nullopt;
  auto services = wrenfold::configureBackend();
  if (!services.ok()) {
    std::fprintf(stderr, "wrenfold: %s\n", platform::escaped(services.error()).c_str());
    return std::nullopt;
  }
  return std::move(services).value();
}

std::optional<std::filesystem::path> configuredStoreFile() {
  if (!setInstalledAppPaths()) return std::nullopt;
  auto config = wrenfold::readServiceConfiguration();
  if (!config.ok()) {
    std::fprintf(stderr, "wrenfold: %s\n", platform::escaped(config.error()).c_str());
    return std::nullopt;
  }
  return config.value().embedded.storeFile;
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
  std::fprintf(stderr, "wrenfold: %s\n", platform::escaped(wrenfold::describeStoreFault(error)).c_str());
  return 1;
}

}  // namespace shell
