#include "platform/services/hosted/HostedServices.h"

#include "platform/services/hosted/HostedAuthentication.h"
#include "platform/services/hosted/HostedDatabase.h"
#include "platform/services/hosted/HostedFileStorage.h"

namespace platform::services {

HostedServices makeHostedServices(const HostedSettings& settings, std::shared_ptr<KeyStore> keyStore) {
  HostedServices services;
  services.transport = std::make_shared<HttpTransport>(
      HttpTransport::Limits{settings.requestTimeout, settings.connectTimeout, settings.streamIdleTimeout});
  services.session = std::make_shared<HostedSession>(settings, services.transport, keyStore);
  services.messaging = std::make_shared<HostedMessaging>(services.session);
  services.set.database = std::make_shared<HostedDatabase>(services.session);
  services.set.storage = std::make_shared<HostedFileStorage>(services.session);
  services.set.auth = std::make_shared<HostedAuthentication>(services.session);
  services.set.messaging = services.messaging;
  services.set.keyStore = std::move(keyStore);
  return services;
}

}  // namespace platform::services
