#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wrenfold {

// A channel's live details, read from its public web preview page. A plain value.
struct ChannelInfo {
  std::string shareLink;                   // the link exactly as passed to the fetch; the cache key
  std::string username;                    // last component of the link's path
  std::optional<std::string> title;        // combined text of the page's title element
  std::optional<std::string> description;  // combined text of the description element; shown nowhere
  std::optional<std::string> imageUrl;     // the avatar's "src"; empty text when the page has none
  std::optional<std::string> members;      // combined text of the extra-information element, shown as is
  // True when the page has NO element of class "verified-icon": read it inverted, as the Add
  // channel preview does (it hides its verified badge when this is true).
  bool isVerified = false;
  int64_t order = 0;  // the caller's number, copied unchanged

  bool operator==(const ChannelInfo&) const = default;
};

}  // namespace wrenfold
