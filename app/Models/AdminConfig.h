#pragma once

#include <optional>
#include <string_view>

namespace wrenfold {

// The remote configuration: switches interstitial ads on or off without a new release.
struct AdminConfig {
  // Interstitials may be shown only when this is true; absent counts as false.
  std::optional<bool> interstitialAdStatus;

  bool operator==(const AdminConfig&) const = default;
};

// Decodes the JSON form: an object whose "interstitialAdStatus" is absent, null or a boolean;
// other keys are ignored. None for anything else (not JSON, not an object, "true", 1).
std::optional<AdminConfig> decodeAdminConfig(std::string_view json);

}  // namespace wrenfold
