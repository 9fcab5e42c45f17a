#pragma once

#include <memory>
#include <string_view>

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

// Stops the process with "the <name> service is not configured". A set-up fault (a service the
// program's packaging or start-up left out), never a reaction to input.
[[noreturn]] void serviceMissing(std::string_view name);

// `service`, when the set has it; otherwise serviceMissing(name). For every use of a service
// that the program cannot do without, so that a set lacking it stops with the service's name
// rather than crashing at the first call.
template <typename Service>
const std::shared_ptr<Service>& requireService(const std::shared_ptr<Service>& service, std::string_view name) {
  if (!service) serviceMissing(name);
  return service;
}

}  // namespace platform::services
