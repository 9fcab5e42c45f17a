#pragma once

#include <string>
#include <vector>

#include "shell/CommandLine.h"

namespace shell {

// One sub-command of `wrenfold` ("info", "requests", …). The command without a name runs the
// application. Commands register themselves with a static CommandRegistration.
struct Command {
  std::string name;     // empty for the default command
  std::string usage;    // e.g. "info <link>"
  std::string summary;  // one line for --help
  // Runs the command with its arguments (those after the command's name, and the options
  // before it) read against `syntax`; its exit status. It is called only when they hold no
  // -h or --help (before "--") and no option `syntax` does not name: `wrenfold COMMAND --help`
  // prints the command's help, and an unknown option its usage, without calling it.
  int (*run)(const ParsedArguments& args);
  CommandSyntax syntax;
};

class CommandRegistration {
 public:
  explicit CommandRegistration(Command command);
};

const std::vector<Command>& registeredCommands();

}  // namespace shell
