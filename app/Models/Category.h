#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/JsonValue.h"

namespace wrenfold {

// A group of channels shown on the Home screen. A plain value.
struct Category {
  std::string id;  // key of the entry under `categories`; Channel::categoryId refers to it
  std::string title;
  std::string subtitle;
  std::string icon;  // address of the icon image
  double timestamp = 0;
  int64_t order = 0;  // smaller first

  bool operator==(const Category&) const = default;
};

// The category of the entry `key` → `value`; none when `value` is not an object or lacks
// "title", "icon", "subtitle" (texts), "timestamp" (a number) or "order" (an integer).
std::optional<Category> categoryFromEntry(const std::string& key, const platform::json::Value& value);

}  // namespace wrenfold
