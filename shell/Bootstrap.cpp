/*
 * Gives the command-line side its access to the store. Each entry first sets the installed paths
 * and reads the service configuration for the store file, then either installs the configured
 * backend or opens the store file directly. Read-only access checks that the file exists
 * beforehand, so a reading command never makes a store. Failures are printed to standard error,
 * except that the store-opening functions report an open failure through `error`.
 */
#include "shell/Bootstrap.h"

#include <cstdio>

#include "app/Network/BackendSetup.h"
#include "platform/runtime/QuotedText.h"
#include "shell/InstalledFiles.h"

namespace shell {
namespace {

// The same error serves the bootstrap check and the direct open, so a missing file reads alike
// whichever path found it.
platform::services::StoreError noStoreAt(const std::filesystem::path& file) {
  return {platform::services::StoreError::Kind::cannotOpen,
          "there is no store at " + file.string() + " yet (the application or `wrenfold import FILE` makes one)"};
}

}  // namespace

std::optional<platform::services::EmbeddedServices> bootstrapServices(platform::services::StoreAccess access) {
  if (!setInstalledAppPaths()) return std::nullopt;
  if (access == platform::services::StoreAccess::readOnly) {
    // The commands that only read never make a store; they say where one is missing.
    const auto file = configuredStoreFile();
    if (!file) return std::nullopt;
    if (!std::filesystem::exists(*file)) {
      reportStoreFault(noStoreAt(*file));
      return std::nullopt;
    }
  }
  auto services = wrenfold::configureBackend(access);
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

namespace {

std::unique_ptr<platform::services::TreeStore> openConfiguredStore(platform::services::StoreAccess access,
                                                                   platform::services::StoreError* error) {
  auto file = configuredStoreFile();
  // A configuration failure leaves `error` untouched; its reason is already printed.
  if (!file) return nullptr;
  std::error_code ec;
  // The error_code overload does not throw on a filesystem failure such as an unreadable folder;
  // such a failure gives false here and is reported as no store.
  if (!std::filesystem::exists(*file, ec)) {
    *error = noStoreAt(*file);
    return nullptr;
  }
  return access == platform::services::StoreAccess::readOnly ? platform::services::TreeStore::openForReading(*file, error)
                                                             : platform::services::TreeStore::openExisting(*file, error);
}

}  // namespace

std::unique_ptr<platform::services::TreeStore> openExistingStore(platform::services::StoreError* error) {
  return openConfiguredStore(platform::services::StoreAccess::readWrite, error);
}

std::unique_ptr<platform::services::TreeStore> openStoreForReading(platform::services::StoreError* error) {
  return openConfiguredStore(platform::services::StoreAccess::readOnly, error);
}

int reportStoreFault(const platform::services::StoreError& error) {
  std::fprintf(stderr, "wrenfold: %s\n", platform::escaped(wrenfold::describeStoreFault(error)).c_str());
  // Returns 1 so that a command can return reportStoreFault(...) directly as its exit status.
  return 1;
}

}  // namespace shell
