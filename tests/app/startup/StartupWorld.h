#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Network/Utility.h"
#include "platform/runtime/Paths.h"
#include "platform/services/ServiceSet.h"
#include "platform/services/auth/Authentication.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/keystore/KeyStore.h"
#include "platform/services/media/MediaPlayer.h"
#include "platform/services/messaging/Messaging.h"
#include "platform/services/storage/FileStorage.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TempDir.h"

namespace startuptest {

inline constexpr const char* kRemoteConfig = R"({"interstitialAdStatus": false})";
inline constexpr const char* kPackagedConfig = R"({"interstitialAdStatus": true})";
inline constexpr const char* kStickers =
    R"({"p1": {"title": "Cats", "uuid": "u1", "username": "cats", "order": 1, "timestamp": 1,
               "stickers": [{"uuid": "s1", "emoji": "🐱", "url": "https://example.org/s1.png"}]}})";

// The services of the whole test binary: the application's shared instances bind to them on
// first use, so they are made once. The packaged resources are the repository's, seen through
// a folder of links whose "admin.json" each test writes; remote storage is a folder too.
struct StartupServices {
  static StartupServices& shared() {
    static StartupServices world;  // its folder goes when the binary ends
    return world;
  }

  testsupport::TempDir folder;
  std::filesystem::path resources = folder / "resources";
  std::filesystem::path storage = folder / "storage";
  std::shared_ptr<platform::services::EmbeddedDatabase> database;
  std::shared_ptr<platform::services::FaultInjectingDatabase> faulty;
  std::shared_ptr<platform::services::LocalAuthentication> auth =
      std::make_shared<platform::services::LocalAuthentication>();
  std::shared_ptr<platform::services::LocalMessaging> messaging = std::make_shared<platform::services::LocalMessaging>();
  std::shared_ptr<platform::services::MemoryKeyStore> keyStore = std::make_shared<platform::services::MemoryKeyStore>();

  void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  // Sets the remote configuration file; none removes it.
  void setRemoteConfig(const char* text) {
    const auto file = storage / "config" / "admin.json";
    if (text) {
      writeFile(file, text);
    } else {
      std::filesystem::remove(file);
    }
  }
  void setPackagedConfig(const std::string& text) { writeFile(resources / "admin.json", text); }
  // Sets the database's "stickers" node; none removes it.
  void setStickers(const char* json) {
    auto value = json ? platform::json::parse(json).value() : platform::json::Value();
    database->updateChildren({}, platform::json::Object{{"stickers", value}}, [](auto) {});
    testsupport::drainMain();
  }

 private:
  StartupServices() {
    const std::filesystem::path packaged = WRENFOLD_SOURCE_DIR "/resources";
    std::filesystem::create_directories(resources);
    for (const auto& entry : std::filesystem::directory_iterator(packaged)) {
      const auto name = entry.path().filename();
      if (name != "admin.json" && name != "storage") std::filesystem::create_symlink(entry.path(), resources / name);
    }
    platform::setAppPaths({resources, folder / "data"});
    database = std::make_shared<platform::services::EmbeddedDatabase>(
        std::shared_ptr(platform::services::TreeStore::inMemory()));
    faulty = std::make_shared<platform::services::FaultInjectingDatabase>(database);
    platform::services::ServiceSet set;
    set.database = faulty;
    set.storage = std::make_shared<platform::services::LocalFileStorage>(storage.string());
    set.auth = auth;
    set.messaging = messaging;
    set.keyStore = keyStore;
    platform::services::configureServices(set);
  }
};

// A main queue with a manual clock over the binary's services, set back to a good start-up
// before each test: sign-in works, both configurations decode, the sticker catalogue loads,
// the launch video plays in real time, no configuration is held.
struct StartupTest : testsupport::MainQueueTest {
  void SetUp() override {
    MainQueueTest::SetUp();
    platform::setAppPaths({world.resources, world.folder / "data"});
    world.auth->setFailing(false);
    world.messaging->setFailing(false);
    world.setRemoteConfig(kRemoteConfig);
    world.setPackagedConfig(kPackagedConfig);
    world.setStickers(kStickers);
    wrenfold::Utility::shared().adminConfig.reset();
    platform::services::MediaPlayer::setTiming(platform::services::MediaPlayer::Timing::realTime);
  }
  void TearDown() override {
    world.faulty->releaseHeldReads();
    MainQueueTest::TearDown();
  }

  StartupServices& world = StartupServices::shared();
};

}  // namespace startuptest
