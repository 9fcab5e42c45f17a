#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/Result.h"

namespace shell {

// One option a command takes: "--server" with the value "URL", or a flag ("--force") without.
struct OptionSyntax {
  std::string name;     // "--server"
  std::string value;    // what its value is called ("URL"); empty for a flag
  std::string meaning;  // one line for the command's help
};

// One operand of a command, for its help: "FILE" and what it is.
struct OperandSyntax {
  std::string name;
  std::string meaning;
};

// One exit status of a command, for its help.
struct ExitSyntax {
  int status = 0;
  std::string meaning;
};

// What a command takes on its command line, declared beside it: its options, its operands and
// its exit statuses. Every command also takes -h and --help.
struct CommandSyntax {
  std::vector<OptionSyntax> options;
  std::vector<OperandSyntax> operands;
  std::vector<ExitSyntax> exits;        // none: 0 done, 1 failed (the reason on standard error); 2 always
  std::string (*moreHelp)() = nullptr;  // text printed after the rest of the help, when there is more
};

// A command line read against a CommandSyntax.
struct ParsedArguments {
  // The options given, in their order: the name and the value (the empty text for a flag, and
  // for an option of a value given without one, as "--server" last or before another option).
  std::vector<std::pair<std::string, std::string>> options;
  // Everything else: arguments that do not begin with "-", and every argument after "--".
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  // The value of the option `name`, given twice the last one; none when it is absent.
  std::optional<std::string> last(std::string_view name) const;
  // Every value of the option `name`, in order (a repeatable option).
  std::vector<std::string> all(std::string_view name) const;
};

// Reads `args` (the arguments after the command's name, options and operands in any order)
// against `syntax`. An option takes its value as "--name VALUE" or "--name=VALUE"; the next
// argument is never taken as a value when it begins with "-" (give such a value as
// "--name=-VALUE"). "--" ends the options. An argument that begins with "-" and is not one of
// the syntax's options (nor -h or --help, which this leaves out) fails as Invalid with a
// message naming it, as does a flag given a value; so an argument that begins with "-" is never
// an operand unless it follows "--". It checks no counts of operands: the command does.
platform::Result<ParsedArguments> parseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args);

// Whether `args` asks for help: -h or --help anywhere before "--".
bool asksForHelp(const std::vector<std::string>& args);

// The help of the command `name` ("" for plain `wrenfold`): "usage: wrenfold USAGE", its
// summary, its options (-h and --help first), its operands and its exit statuses.
std::string helpText(std::string_view name, std::string_view usage, std::string_view summary, const CommandSyntax& syntax);

// Prints "wrenfold: MESSAGE" and then `usage` (which ends with a newline) to standard error;
// the exit status of a usage error, 2.
int usageError(std::string_view message, std::string_view usage);

// Where the command word stands in `args`: the first argument that is neither an option nor
// an option's value, before any "--"; `takesValue` says which options take a value ("--server
// URL"), any other stands alone and "--name=value" carries its own. None when there is none.
std::optional<size_t> commandWordIndex(const std::vector<std::string>& args,
                                       const std::function<bool(std::string_view)>& takesValue);

}  // namespace shell
