#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The options of `wrenfold` and its commands that take a value ("--server URL"); any other
// argument that starts with "-" stands alone, and "--name=value" carries its own value.
bool optionTakesValue(std::string_view option);

// Where the command word stands in `args`: the first argument that is neither an option nor
// an option's value. None when there is none.
std::optional<size_t> commandWordIndex(const std::vector<std::string>& args);

// Takes the option `name` ("--server") out of `args`, in either form ("--server URL",
// "--server=URL"), wherever it stands. None when absent; the empty text when it is given
// without a value. Given twice, the last one holds.
std::optional<std::string> takeOption(std::vector<std::string>& args, std::string_view name);

}  // namespace shell
