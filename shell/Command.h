#pragma once

#include <string>
#include <vector>

namespace shell {

// One sub-command of `wrenfold` ("info", "requests", …). The command without a name runs the
// application. Commands register themselves with a static CommandRegistration.
struct Command {
  std::string name;       // empty for the default command
  std::string usage;      // e.g. "info <link>"
  std::string summary;    // one line for --help
  int (*run)(const std::vector<std::string>& args);  // args after the command's name
};

class CommandRegistration {
 public:
  explicit CommandRegistration(Command command);
};

const std::vector<Command>& registeredCommands();

}  // namespace shell
