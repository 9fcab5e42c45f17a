#pragma once

#include <memory>

#include "platform/services/auth/Authentication.h"
#include "platform/services/database/Database.h"
#include "platform/services/keystore/KeyStore.h"
#include "platform/services/messaging/Messaging.h"
#include "platform/services/storage/FileStorage.h"

namespace platform::services {

// The hosted services the application talks to, as configured once at launch.
struct ServiceSet {
  std::shared_ptr<Database> database;
  std::shared_ptr<FileStorage> storage;
  std::shared_ptr<Authentication> auth;
  std::shared_ptr<Messaging> messaging;
  std::shared_ptr<KeyStore> keyStore;
};

// Installs the services for the process. Call on the main thread before any use.
void configureServices(ServiceSet services);
bool servicesConfigured();
// The configured services; using them before configureServices() is a program fault.
const ServiceSet& services();

}  // namespace platform::services
