/*
 * Provides the process-wide Utility over the key store and keeps a persistent device identity.
 */
#include "app/Network/Utility.h"

#include "platform/runtime/ThreadCheck.h"
#include "platform/runtime/Uuid.h"
#include "platform/services/ServiceSet.h"

namespace wrenfold {

Utility& Utility::shared() {
  static Utility* utility =
      new Utility(*platform::services::requireService(platform::services::services().keyStore, "keyStore"));
  return *utility;
}

void Utility::setupDeviceId() {
  PLATFORM_CHECK_MAIN_THREAD();
  const auto stored = keyStore_.read(deviceIdKey);
  const std::string identity = stored ? *stored : platform::makeUuid();
  // The identity is written back on every call, so a newly made one is kept for later launches.
  keyStore_.write(deviceIdKey, identity);
  deviceId = identity;
}

}  // namespace wrenfold
