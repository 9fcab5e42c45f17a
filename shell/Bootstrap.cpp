#include "shell/Bootstrap.h"

#include <cstdio>

#include "Network/BackendSetup.h"
#include "platform/runtime/Paths.h"

namespace shell {

std::optional<platform::services::EmbeddedServices> bootstrapServices() {
  platform::setAppPaths(platform::defaultAppPaths("wrenfold", WRENFOLD_RESOURCE_DIR));
  std::string error;
  auto services = wrenfold::configureBackend(&error);
  if (!services) std::fprintf(stderr, "wrenfold: %s\n", error.c_str());
  return services;
}

}  // namespace shell
