#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/Command.h"
#include "shell/CommandLine.h"

namespace shell {
namespace {

std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

const Command* defaultCommand() {
  for (const Command& command : commands()) {
    if (command.name.empty()) return &command;
  }
  return nullptr;
}

void printHelp() {
  std::printf("Usage: wrenfold [command] [arguments]\n\nCommands:\n");
  for (const Command& command : commands()) {
    std::printf("  wrenfold %-28s %s\n", command.usage.c_str(), command.summary.c_str());
  }
  std::printf("\nEvery command takes -h or --help: `wrenfold COMMAND --help` prints its options and exit statuses.\n");
  if (const Command* run = defaultCommand()) {
    std::printf("\nRunning the application (plain `wrenfold`):\n%s",
                helpText(run->name, run->usage, run->summary, run->syntax).c_str());
  }
}

// Whether any command takes a value after `option` ("--server URL").
bool anyCommandTakesValue(std::string_view option) {
  return std::any_of(commands().begin(), commands().end(), [&](const Command& command) {
    return std::any_of(command.syntax.options.begin(), command.syntax.options.end(),
                       [&](const OptionSyntax& declared) { return declared.name == option && !declared.value.empty(); });
  });
}

// Its help when `args` asks for it, a usage error for an option it does not take, else the
// command run. Nothing is opened before the arguments are read.
int runCommand(const Command& command, const std::vector<std::string>& args) {
  if (asksForHelp(args)) {
    if (command.name.empty()) {
      printHelp();
    } else {
      std::fputs(helpText(command.name, command.usage, command.summary, command.syntax).c_str(), stdout);
    }
    return 0;
  }
  auto parsed = parseArguments(command.syntax, args);
  if (!parsed.ok()) return usageError(parsed.error(), "usage: wrenfold " + command.usage + "\n");
  return command.run(parsed.value());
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
  if (const auto word = shell::commandWordIndex(args, shell::anyCommandTakesValue)) {
    for (const shell::Command& command : shell::registeredCommands()) {
      if (!command.name.empty() && args[*word] == command.name) {
        std::vector<std::string> rest = args;
        rest.erase(rest.begin() + static_cast<long>(*word));
        return shell::runCommand(command, rest);
      }
    }
  }
  if (const shell::Command* run = shell::defaultCommand()) return shell::runCommand(*run, args);
  shell::printHelp();
  return 2;
}
