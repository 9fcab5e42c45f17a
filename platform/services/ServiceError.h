#pragma once

#include <string>

namespace platform::services {

// The error a service operation completes with.
struct ServiceError {
  std::string message;
};

}  // namespace platform::services
