#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/App/FirebaseManager.h"
#include "app/App/TabBarViewController.h"
#include "app/Network/NetworkHandler.h"
#include "app/Network/Utility.h"
#include "platform/runtime/Paths.h"
#include "platform/services/ServiceSet.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/database/TreeStore.h"
#include "platform/services/keystore/KeyStore.h"
#include "platform/ui/Window.h"
#include "tests/support/MainLoop.h"

namespace wrenfold {
namespace {

namespace services = platform::services;

services::ServiceSet withDatabaseAndKeyStore() {
  services::ServiceSet set;
  set.database = std::make_shared<services::EmbeddedDatabase>(services::TreeStore::inMemory());
  set.keyStore = std::make_shared<services::MemoryKeyStore>();
  return set;
}

// A service set that lacks a service the program needs is a fault of its set-up: the first use
// of that service stops the process with the service's name, never a crash.
TEST(MissingServiceDeathTest, TheFirstUseStopsNamingTheService) {
  platform::setAppPaths({WRENFOLD_SOURCE_DIR "/resources", ::testing::TempDir()});
  struct Case {
    const char* service;
    std::function<void()> use;
  };
  const Case cases[] = {
      // The tab bar over a key store alone: the Home screen's first read of the directory.
      {"database",
       [] {
         services::ServiceSet set;
         set.keyStore = std::make_shared<services::MemoryKeyStore>();
         services::configureServices(set);
         auto window = std::make_shared<platform::ui::Window>();
         window->setRootViewController(std::make_shared<TabBarViewController>());
         window->layoutIfNeeded();
         testsupport::drainMain();
       }},
      {"storage",
       [] {
         NetworkHandler network(withDatabaseAndKeyStore());
         network.fetchAdminConfig([](std::optional<AdminConfig>) {});
       }},
      {"keyStore",
       [] {
         services::ServiceSet set = withDatabaseAndKeyStore();
         set.keyStore = nullptr;
         services::configureServices(set);
         Utility::shared().setupDeviceId();
       }},
      {"auth",
       [] {
         services::configureServices(withDatabaseAndKeyStore());
         FirebaseManager::shared().signIn([](std::vector<FirebaseManager::LocalError>) {});
       }},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(c.use(), std::string("the ") + c.service + " service is not configured") << c.service;
  }
}

}  // namespace
}  // namespace wrenfold
