#include "service/client/DamagedEntries.h"

#include <charconv>
#include <string_view>

#include "platform/web/Url.h"

namespace service::client {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

DamagedEntries damagedEntriesOf(const Reply& reply) {
  DamagedEntries damaged;
  if (const auto listed = reply.header("Wrenfold-Damaged-Entries")) {
    std::string_view rest = *listed;
    while (!rest.empty() && damaged.paths.size() < kMostDamagedPaths) {
      const size_t comma = rest.find(',');
      const std::string_view item = trimmed(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (item.empty()) continue;
      damaged.paths.push_back(platform::web::percentDecode(item).value_or(std::string(item)));
    }
  }
  damaged.count = damaged.paths.size();
  if (const auto count = reply.header("Wrenfold-Damaged-Count")) {
    const std::string_view text = trimmed(*count);
    size_t number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (failure == std::errc() && end == text.data() + text.size() && number > damaged.count) damaged.count = number;
  }
  return damaged;
}

}  // namespace service::client
