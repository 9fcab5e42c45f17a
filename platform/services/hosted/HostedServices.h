#pragma once

#include <memory>

#include "platform/services/ServiceSet.h"
#include "platform/services/hosted/HostedMessaging.h"
#include "platform/services/hosted/HostedSession.h"
#include "platform/services/hosted/HostedSettings.h"
#include "platform/services/hosted/HttpTransport.h"

namespace platform::services {

// The hosted backend: database, storage, sign-in and messaging over one transport (one
// network thread) and one session, with `keyStore` holding the device identity and the
// session's tokens.
struct HostedServices {
  ServiceSet set;
  std::shared_ptr<HttpTransport> transport;
  std::shared_ptr<HostedSession> session;
  std::shared_ptr<HostedMessaging> messaging;
};

// Main thread. Nothing is sent until the first operation.
HostedServices makeHostedServices(const HostedSettings& settings, std::shared_ptr<KeyStore> keyStore);

}  // namespace platform::services
