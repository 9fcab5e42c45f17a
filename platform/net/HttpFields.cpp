#include "platform/net/HttpFields.h"

#include <algorithm>

namespace platform::net {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

void HttpFields::set(std::string_view name, std::string value) {
  std::erase_if(fields_, [&](const auto& field) { return equalsIgnoringCase(field.first, name); });
  fields_.emplace_back(std::string(name), std::move(value));
}

size_t HttpFields::count(std::string_view name) const {
  return static_cast<size_t>(
      std::count_if(fields_.begin(), fields_.end(), [&](const auto& field) { return equalsIgnoringCase(field.first, name); }));
}

std::optional<std::string_view> HttpFields::first(std::string_view name) const {
  for (const auto& [fieldName, value] : fields_) {
    if (equalsIgnoringCase(fieldName, name)) return value;
  }
  return std::nullopt;
}

}  // namespace platform::net
