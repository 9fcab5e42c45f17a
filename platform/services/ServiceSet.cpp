#include "platform/services/ServiceSet.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/runtime/Fatal.h"

namespace platform::services {
namespace {

// The configured set, held by value. The holder is never destroyed: the services stay up
// until the process ends rather than being torn down under work still running at exit.
std::optional<ServiceSet>& current() {
  static auto* const set = new std::optional<ServiceSet>();
  return *set;
}

}  // namespace

void configureServices(ServiceSet services) {
  // The services of an earlier set go before the new ones are installed.
  current().reset();
  current().emplace(std::move(services));
}

bool servicesConfigured() { return current().has_value(); }

void serviceMissing(std::string_view name) {
  fatalError("the " + std::string(name) + " service is not configured");
}

const ServiceSet& services() {
  if (!current()) fatalError("services used before they were configured");
  return *current();
}

}  // namespace platform::services
