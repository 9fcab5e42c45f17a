#pragma once

#include "platform/runtime/Paths.h"
#include "platform/services/ServiceSet.h"
#include "platform/services/keystore/KeyStore.h"

namespace apptest {

// Points the application at the repository's packaged resources and gives it in-memory
// services, once per test binary.
inline void usePackagedResources() {
  platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", ::testing::TempDir()});
  if (!platform::services::servicesConfigured()) {
    platform::services::ServiceSet services;
    services.keyStore = std::make_shared<platform::services::MemoryKeyStore>();
    platform::services::configureServices(services);
  }
}

}  // namespace apptest
