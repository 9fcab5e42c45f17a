#pragma once

#include <optional>
#include <string>

#include "platform/services/embedded/EmbeddedServices.h"

namespace shell {

// Sets the application's paths and installs the configured backend, as every command that
// touches the store does first. Prints the reason to standard error and gives none on failure.
std::optional<platform::services::EmbeddedServices> bootstrapServices();

}  // namespace shell
