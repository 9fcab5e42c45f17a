#pragma once

#include <string>

namespace platform::services {

// Why the ad service could not load or show an ad.
struct AdError {
  int code = 0;
  std::string localizedDescription;
};

}  // namespace platform::services
