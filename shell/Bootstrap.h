#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/database/TreeStore.h"
#include "platform/services/embedded/EmbeddedServices.h"

namespace shell {

// Sets the application's paths and installs the configured backend, as every command that
// touches the store does first; the commands that only read ask for StoreAccess::readOnly (the
// store must exist then, and nothing can change it). Prints the reason to standard error and
// gives none on failure.
std::optional<platform::services::EmbeddedServices> bootstrapServices(
    platform::services::StoreAccess access = platform::services::StoreAccess::readWrite);

// Sets the application's paths and names the configured store file, for the commands that
// work on the store file as a whole. Prints the reason and gives none on failure.
std::optional<std::filesystem::path> configuredStoreFile();

// The configured store, which must exist already (the commands on a whole store never make
// one), opened for reading and writing. Null, with `error` set, when it cannot be opened; null
// with `error` unset when the configuration failed (the reason printed).
std::unique_ptr<platform::services::TreeStore> openExistingStore(platform::services::StoreError* error);

// The same, opened so that nothing can change it (TreeStore::openForReading), for the commands
// that only read.
std::unique_ptr<platform::services::TreeStore> openStoreForReading(platform::services::StoreError* error);

// Prints `error` to standard error (with how to restore a damaged store) and gives the exit
// status of a failed command.
int reportStoreFault(const platform::services::StoreError& error);

}  // namespace shell
