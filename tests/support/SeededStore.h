#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/json/JsonValue.h"
#include "platform/services/database/TreeStore.h"

namespace testsupport {

// Makes the store file `file` holding `tree`, as the application's first run seeds it; fails
// the test when it cannot.
inline void seedStore(const std::filesystem::path& file, const platform::json::Value& tree) {
  platform::services::TreeStoreSeed seed;
  seed.initialTree = [tree](platform::services::StoreError*) -> std::optional<platform::json::Value> { return tree; };
  platform::services::StoreError error;
  EXPECT_TRUE(platform::services::TreeStore::open(file, seed, &error)) << error.message;
}

// The whole tree the store file `file` holds (null, failing the test, when it cannot be read).
inline platform::json::Value storedTree(const std::filesystem::path& file) {
  platform::services::StoreError error;
  auto store = platform::services::TreeStore::openExisting(file, &error);
  EXPECT_TRUE(store) << error.message;
  return store ? store->read({}, &error).value_or(platform::json::Value()) : platform::json::Value();
}

}  // namespace testsupport
