#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/Command.h"
#include "shell/CommandLine.h"
#include "shell/RunCommand.h"

namespace shell {
namespace {

std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

void printHelp() {
  std::printf("Usage: wrenfold [command] [arguments]\n\nCommands:\n");
  for (const Command& command : commands()) {
    std::printf("  wrenfold %-28s %s\n", command.usage.c_str(), command.summary.c_str());
  }
  std::printf("\nRunning the application (plain `wrenfold`):\n%s", kRunFlagsHelp);
}

}  // namespace

CommandRegistration::CommandRegistration(Command command) { commands().push_back(std::move(command)); }

const std::vector<Command>& registeredCommands() { return commands(); }

}  // namespace shell

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) then fails the write that passes it, with EFBIG, like a full
  // disk, instead of killing the process in the middle of its work.
  ::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    shell::printHelp();
    return 0;
  }
  // The command word may follow options (`wrenfold --server URL approve KEY`); the options
  // stay with the command's arguments.
  if (const auto word = shell::commandWordIndex(args)) {
    for (const shell::Command& command : shell::registeredCommands()) {
      if (!command.name.empty() && args[*word] == command.name) {
        std::vector<std::string> rest = args;
        rest.erase(rest.begin() + static_cast<long>(*word));
        return command.run(rest);
      }
    }
  }
  for (const shell::Command& command : shell::registeredCommands()) {
    if (command.name.empty()) return command.run(args);
  }
  shell::printHelp();
  return 2;
}
