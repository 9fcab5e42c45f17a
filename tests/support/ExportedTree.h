#pragma once

#include <gtest/gtest.h>

#include "platform/json/JsonValue.h"

namespace testsupport {

// The tree of an export without the directory version it records ("$version"), for comparing
// with the tree stored; fails the test when the export records none.
inline platform::json::Value withoutExportVersion(const platform::json::Value& exported) {
  const platform::json::Object* members = exported.asObject();
  if (!members || !members->find("$version")) {
    ADD_FAILURE() << "the export records no directory version";
    return exported;
  }
  platform::json::Object copy = *members;
  copy.erase("$version");
  return platform::json::Value::object(std::move(copy));
}

}  // namespace testsupport
