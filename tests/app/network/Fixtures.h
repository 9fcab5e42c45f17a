/*
 * Shared helpers for the network tests: JSON parsing that fails the test on bad input, a read of a
 * store's whole tree, and a service set over an in-memory tree. MemoryServices builds an embedded
 * database on the tree store and wraps it in a fault-injecting database. It hands that wrapper, a
 * local file storage, local authentication and an in-memory key store to the ServiceSet the
 * handlers are built from.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/services/ServiceSet.h"
#include "platform/services/auth/Authentication.h"
#include "platform/services/database/EmbeddedDatabase.h"
#include "platform/services/keystore/KeyStore.h"
#include "platform/services/storage/FileStorage.h"

namespace testsupport {

inline platform::json::Value parseJson(const std::string& text) {
  auto parsed = platform::json::parse(text);
  // EXPECT rather than ASSERT, so a bad parse is reported with the error and the text, and the
  // helper still returns to its caller.
  EXPECT_TRUE(parsed.ok()) << parsed.error() << "\n" << text;
  return parsed.value();
}

// The whole tree of `store` (null when empty).
inline platform::json::Value wholeTree(platform::services::TreeStore& store) {
  platform::services::StoreError error;
  auto tree = store.read({}, &error);
  EXPECT_FALSE(error) << error.message;
  return tree.value_or(platform::json::Value());
}

// Services over an in-memory tree, with a fault-injecting wrapper around the database.
struct MemoryServices {
  // storageFolder defaults to a folder no fixture here creates, so file storage finds nothing
  // unless a test passes its own folder.
  explicit MemoryServices(const std::string& tree, const std::string& storageFolder = "/nonexistent")
      : store(platform::services::TreeStore::inMemory(parseJson(tree))),
        database(std::make_shared<platform::services::EmbeddedDatabase>(store)),
        faulty(std::make_shared<platform::services::FaultInjectingDatabase>(database)),
        keyStore(std::make_shared<platform::services::MemoryKeyStore>()) {
    // The services see only the wrapper, so tests fail and count reads and writes through faulty,
    // while store shows what actually reached the tree.
    set.database = faulty;
    set.storage = std::make_shared<platform::services::LocalFileStorage>(storageFolder);
    set.auth = std::make_shared<platform::services::LocalAuthentication>();
    set.keyStore = keyStore;
  }
  std::shared_ptr<platform::services::TreeStore> store;
  std::shared_ptr<platform::services::EmbeddedDatabase> database;
  std::shared_ptr<platform::services::FaultInjectingDatabase> faulty;
  std::shared_ptr<platform::services::MemoryKeyStore> keyStore;
  platform::services::ServiceSet set;
};

}  // namespace testsupport
