#include "platform/services/ServiceSet.h"

#include <string>

#include "platform/runtime/Fatal.h"

namespace platform::services {
namespace {

ServiceSet*& current() {
  static ServiceSet* set = nullptr;
  return set;
}

}  // namespace

void configureServices(ServiceSet services) {
  delete current();
  current() = new ServiceSet(std::move(services));
}

bool servicesConfigured() { return current() != nullptr; }

void serviceMissing(std::string_view name) {
  fatalError("the " + std::string(name) + " service is not configured");
}

const ServiceSet& services() {
  if (!current()) fatalError("services used before they were configured");
  return *current();
}

}  // namespace platform::services
