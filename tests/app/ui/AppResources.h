#pragma once

#include "platform/runtime/Paths.h"
#include "platform/services/ServiceSet.h"
#include "platform/services/auth/Authentication.h"
#include "platform/services/messaging/Messaging.h"
#include "platform/services/storage/FileStorage.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/keystore/KeyStore.h"

namespace apptest {

// Points the application at the repository's packaged resources and gives it in-memory
// services (an empty database, so the Home screen's directory load answers; local sign-in,
// messaging and an empty storage, so the launch screen's loads answer), once per test binary.
inline void usePackagedResources() {
  platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", ::testing::TempDir()});
  if (!platform::services::servicesConfigured()) {
    platform::services::ServiceSet services;
    services.keyStore = std::make_shared<platform::services::MemoryKeyStore>();
    services.database =
        std::make_shared<platform::services::EmbeddedDatabase>(platform::services::TreeStore::inMemory());
    services.auth = std::make_shared<platform::services::LocalAuthentication>();
    services.messaging = std::make_shared<platform::services::LocalMessaging>();
    services.storage = std::make_shared<platform::services::LocalFileStorage>(::testing::TempDir() + "/storage");
    platform::services::configureServices(services);
  }
}

}  // namespace apptest
