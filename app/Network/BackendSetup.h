#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/runtime/Result.h"
#include "platform/services/embedded/EmbeddedServices.h"
#include "platform/services/hosted/HostedSettings.h"

namespace wrenfold {

// How channel details read from their pages are kept across launches (StoreCache).
struct ChannelDetailsSettings {
  // The record file, in the data folder.
  std::filesystem::path file;
  // A kept record older than this is read again; its page is read again at the next visit.
  double maxAgeSeconds = 24 * 60 * 60;
  // The most records the file keeps (at most 10,000,000); the oldest go first.
  size_t maxRecords = 10000;
};

// What the packaged service configuration ("service-config.json" among the resources, or the
// file named by $WRENFOLD_SERVICE_CONFIG) asks for: the embedded store ("backend": "embedded",
// the default) or the hosted services ("backend": "hosted", with a "hosted" object naming
// "database", "signUp", "tokenRefresh", "apiKey", "storageBucket" and optionally "pushStream",
// "timeoutSeconds" and "keyStore"); and how channel details are kept ("channelDetails", with
// "maxAgeHours" and "maxRecords").
struct ServiceConfiguration {
  std::string backend = "embedded";
  platform::services::EmbeddedSettings embedded;
  platform::services::HostedSettings hosted;  // for "hosted"
  std::filesystem::path hostedKeyStoreFile;   // for "hosted": the device identity and the tokens
  ChannelDetailsSettings channelDetails;
};

// Reads the configuration; fails as Invalid when it is missing, malformed, or names a backend
// this build does not have. Relative paths are resolved against the resources folder
// (seeds) and the data folder (store, storage, key store). After useDirectoryService(), the
// backend is that service's, whatever the file says.
platform::Result<ServiceConfiguration> readServiceConfiguration();

// Makes the process run against the directory service at `baseUrl` (`wrenfold --server URL`):
// the hosted backend on that service's routes, the API key from $WRENFOLD_API_KEY (any key the
// service takes when it has none set). Fails as Invalid when `baseUrl` is no http or https
// address of a host. Call at start, before the services are configured.
platform::Result<void> useDirectoryService(const std::string& baseUrl);

// The embedded store's file below the data folder unless the configuration names another.
extern const char* const kDefaultStoreFile;

// The message for a store fault, with how to restore the store when only a backup can mend it,
// or how to recover it when a write that did not finish left its journal.
std::string describeStoreFault(const platform::services::StoreError& error);

// Opens the configured embedded store and installs it as the process's services, for the
// operator's commands on the store; with StoreAccess::readOnly it must exist and is only read.
// Returns the local services' handles; fails as Refused when the configuration names the hosted
// backend, as Unavailable when the store cannot be opened (the message by describeStoreFault),
// and as readServiceConfiguration() does.
platform::Result<platform::services::EmbeddedServices> configureBackend(
    platform::services::StoreAccess access = platform::services::StoreAccess::readWrite);

}  // namespace wrenfold
