#pragma once

#include "platform/runtime/Paths.h"
#include "platform/services/ServiceSet.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/database/JsonTreeStore.h"
#include "platform/services/keystore/KeyStore.h"

namespace apptest {

// Points the application at the repository's packaged resources and gives it in-memory
// services (an empty database, so the Home screen's directory load answers), once per test
// binary.
inline void usePackagedResources() {
  platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", ::testing::TempDir()});
  if (!platform::services::servicesConfigured()) {
    platform::services::ServiceSet services;
    services.keyStore = std::make_shared<platform::services::MemoryKeyStore>();
    services.database =
        std::make_shared<platform::services::EmbeddedDatabase>(platform::services::JsonTreeStore::inMemory());
    platform::services::configureServices(services);
  }
}

}  // namespace apptest
