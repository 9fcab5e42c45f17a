#pragma once

#include <optional>
#include <string>

#include "app/Models/AdminConfig.h"
#include "platform/services/keystore/KeyStore.h"

namespace wrenfold {

// Holds the remote configuration of the last successful start-up and the device identity.
// Used on the main thread only.
class Utility {
 public:
  // Over the configured services' key store, created on first use.
  static Utility& shared();
  explicit Utility(platform::services::KeyStore& keyStore) : keyStore_(keyStore) {}

  std::optional<AdminConfig> adminConfig;
  std::string deviceId;
  const std::string deviceIdKey = "key.device.id";

  // Reads the identity stored under deviceIdKey, or makes a new random UUID (upper-case
  // canonical form); writes it back (the result of the write is ignored) and sets deviceId.
  // A stored identity is used unchanged, whatever its form.
  void setupDeviceId();

 private:
  platform::services::KeyStore& keyStore_;
};

}  // namespace wrenfold
