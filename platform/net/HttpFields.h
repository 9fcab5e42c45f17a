#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

// The header fields of a request or an answer, in the order sent, names as sent. Names are
// compared without regard to case. Plain value; not thread-safe.
class HttpFields {
 public:
  HttpFields() = default;
  HttpFields(std::initializer_list<std::pair<std::string, std::string>> fields) : fields_(fields) {}

  void add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  // Replaces every field of that name with one of `value`.
  void set(std::string_view name, std::string value);

  // How many fields have that name.
  size_t count(std::string_view name) const;
  // The value of the first field of that name; none when there is none. Where a second
  // copy matters (a Host or Origin sent twice), look at count() too.
  std::optional<std::string_view> first(std::string_view name) const;
  bool has(std::string_view name) const { return count(name) > 0; }

  const std::vector<std::pair<std::string, std::string>>& all() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Whether two header names (or tokens) are the same, ignoring ASCII case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform::net
