#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/JsonValue.h"

// The hosted JSON tree database's rules for keys, paths, values and updates, as the service
// applies them. (Stand-ins until the platform's shared versions of these functions arrive.)
namespace service::tree {

inline constexpr size_t kMaxTreeDepth = 32;

std::optional<std::string> keyProblem(std::string_view key);
std::optional<std::string> pathProblem(std::span<const std::string> path);
std::vector<std::string> splitSlashPath(std::string_view path);
std::string joinPath(std::span<const std::string> path);

struct NodeWrite {
  std::vector<std::string> path;
  platform::json::Value value;
};

std::optional<std::string> valueProblem(const platform::json::Value& value, size_t depth);
std::optional<std::vector<NodeWrite>> planUpdate(std::span<const std::string> path,
                                                 const platform::json::Object& values, std::string* problem);

platform::json::Value storedForm(const platform::json::Value& value);
platform::json::Value readForm(const platform::json::Value& value);
platform::json::Value nodeAt(const platform::json::Value& root, std::span<const std::string> path);
platform::json::Value withNodeSet(const platform::json::Value& root, std::span<const std::string> path,
                                  const platform::json::Value& value);

}  // namespace service::tree
