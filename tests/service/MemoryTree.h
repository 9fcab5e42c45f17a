#pragma once

#include <span>
#include <string>

#include "platform/json/JsonValue.h"
#include "platform/services/database/TreeValues.h"
#include "service/rules/TreeSource.h"

namespace testsupport {

// A tree held whole in memory, for the rules.
class MemoryTree : public service::rules::TreeSource {
 public:
  explicit MemoryTree(platform::json::Value root) : root_(platform::services::storedForm(root)) {}
  platform::json::Value nodeAt(std::span<const std::string> path) override {
    return platform::services::nodeAt(root_, path);
  }

 private:
  platform::json::Value root_;
};

}  // namespace testsupport
