#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/ServiceSet.h"
#include "platform/services/auth/Authentication.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/messaging/Messaging.h"

namespace platform::services {

// Whether a process may change the store: the commands that only read open it so that they
// cannot (TreeStore::openForReading), and never make, seed or roll back a store.
enum class StoreAccess { readWrite, readOnly };

// Where the embedded services keep their data, and how they behave.
struct EmbeddedSettings {
  std::filesystem::path storeFile;            // the database (one SQLite file)
  std::filesystem::path legacyLogFile;        // a store log of the earlier format, taken over once
  std::filesystem::path seedFile;             // JSON tree a new database starts with
  std::vector<std::string> namedCollections;  // see TreeStoreSeed
  std::filesystem::path storageFolder;        // file storage
  std::filesystem::path storageSeedFolder;    // files copied into storage when missing there
  std::filesystem::path keyStoreFile;
  StoreAccess access = StoreAccess::readWrite;
  bool failSignIn = false;
  bool failMessaging = false;
};

// The embedded services, with handles on the local stand-ins for tools and tests.
struct EmbeddedServices {
  ServiceSet set;
  std::shared_ptr<TreeStore> store;
  std::shared_ptr<EmbeddedDatabase> database;
  std::shared_ptr<LocalAuthentication> auth;
  std::shared_ptr<LocalMessaging> messaging;
};

// Opens the store (built on first run from the legacy log or the seed, see TreeStore::open;
// only opened for reading, never built, with StoreAccess::readOnly) and the other local
// services. None with `error` set when the store cannot be opened, or must be built and the
// seed does not parse.
std::optional<EmbeddedServices> makeEmbeddedServices(const EmbeddedSettings& settings, StoreError* error);

}  // namespace platform::services
