#include "shell/CommandLine.h"

#include <algorithm>
#include <array>

namespace shell {

bool optionTakesValue(std::string_view option) {
  static constexpr std::array<std::string_view, 11> kWithValue = {"--server",      "--to",       "--port",    "--tap",
                                                                  "--listen",      "--database", "--api-key", "--rules",
                                                                  "--connections", "--files",    "--device"};
  return std::find(kWithValue.begin(), kWithValue.end(), option) != kWithValue.end();
}

std::optional<size_t> commandWordIndex(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.starts_with("-")) {
      if (arg.find('=') == std::string::npos && optionTakesValue(arg)) ++i;
      continue;
    }
    return i;
  }
  return std::nullopt;
}

std::optional<std::string> takeOption(std::vector<std::string>& args, std::string_view name) {
  std::optional<std::string> value;
  const std::string prefix = std::string(name) + "=";
  for (size_t i = 0; i < args.size();) {
    if (args[i] == name) {
      value = i + 1 < args.size() ? args[i + 1] : "";
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(std::min(i + 2, args.size())));
    } else if (args[i].starts_with(prefix)) {
      value = args[i].substr(prefix.size());
      args.erase(args.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  return value;
}

}  // namespace shell
