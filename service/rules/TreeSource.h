#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"

namespace service::rules {

// Where the rules read the tree they judge: the node at an absolute path, in stored form
// (null when absent). A source may load nodes lazily (from a database, inside the caller's
// transaction); it is used on one thread.
class TreeSource {
 public:
  virtual ~TreeSource() = default;
  virtual platform::json::Value nodeAt(std::span<const std::string> path) = 0;
};

}  // namespace service::rules
