#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/services/embedded/EmbeddedServices.h"

namespace wrenfold {

// What the packaged service configuration ("service-config.json" among the resources, or the
// file named by $WRENFOLD_SERVICE_CONFIG) asks for.
// How channel details read from their pages are kept across launches (StoreCache).
struct ChannelDetailsSettings {
  // The record file, in the data folder.
  std::filesystem::path file;
  // A kept record older than this is read again; its page is read again at the next visit.
  double maxAgeSeconds = 24 * 60 * 60;
  // The most records the file keeps (at most 10,000,000); the oldest go first.
  size_t maxRecords = 10000;
};

struct ServiceConfiguration {
  std::string backend = "embedded";
  platform::services::EmbeddedSettings embedded;
  ChannelDetailsSettings channelDetails;
};

// Reads the configuration; none with `error` set when it is missing, malformed, or names a
// backend this build does not have. Relative paths are resolved against the resources folder
// (seeds) and the data folder (store, storage, key store).
std::optional<ServiceConfiguration> readServiceConfiguration(std::string* error);

// The embedded store's file below the data folder unless the configuration names another.
extern const char* const kDefaultStoreFile;

// The message for a store fault, with how to restore the store when only a backup can mend it.
std::string describeStoreFault(const platform::services::StoreError& error);

// Opens the configured backend and installs it as the process's services. Returns the local
// services' handles; none with `error` set on failure.
std::optional<platform::services::EmbeddedServices> configureBackend(std::string* error);

}  // namespace wrenfold
