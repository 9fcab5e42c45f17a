#include "shell/Bootstrap.h"

#include <cstdio>

#include "Network/BackendSetup.h"
#include "shell/InstalledFiles.h"

namespace shell {

std::optional<platform::services::EmbeddedServices> bootstrapServices() {
  if (!setInstalledAppPaths()) return std::nullopt;
  std::string error;
  auto services = wrenfold::configureBackend(&error);
  if (!services) std::fprintf(stderr, "wrenfold: %s\n", error.c_str());
  return services;
}

}  // namespace shell
