#include "shell/CommandLine.h"

#include <algorithm>
#include <cstdio>

namespace shell {

namespace {

bool isHelp(std::string_view arg) { return arg == "-h" || arg == "--help"; }

const OptionSyntax* findOption(const CommandSyntax& syntax, std::string_view name) {
  const auto found = std::find_if(syntax.options.begin(), syntax.options.end(),
                                  [&](const OptionSyntax& option) { return option.name == name; });
  return found == syntax.options.end() ? nullptr : &*found;
}

// "  NAME  MEANING", the meanings lined up after the widest name.
void appendTable(std::string& text, const std::vector<std::pair<std::string, std::string>>& rows) {
  size_t width = 0;
  for (const auto& [name, meaning] : rows) width = std::max(width, name.size());
  for (const auto& [name, meaning] : rows) {
    text += "  " + name + std::string(width - name.size() + 2, ' ') + meaning + "\n";
  }
}

}  // namespace

bool ParsedArguments::has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& option) { return option.first == name; });
}

std::optional<std::string> ParsedArguments::last(std::string_view name) const {
  std::optional<std::string> value;
  for (const auto& [given, text] : options) {
    if (given == name) value = text;
  }
  return value;
}

std::vector<std::string> ParsedArguments::all(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [given, text] : options) {
    if (given == name) values.push_back(text);
  }
  return values;
}

platform::Result<ParsedArguments> parseArguments(const CommandSyntax& syntax, const std::vector<std::string>& args) {
  ParsedArguments parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (!arg.starts_with("-")) {
      parsed.operands.push_back(arg);
      continue;
    }
    if (isHelp(arg)) continue;
    const size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const OptionSyntax* option = findOption(syntax, name);
    if (!option) return platform::invalid("unknown argument \"" + name + "\"");
    if (option->value.empty()) {
      if (equals != std::string::npos) return platform::invalid(name + " takes no value");
      parsed.options.emplace_back(name, "");
    } else if (equals != std::string::npos) {
      parsed.options.emplace_back(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size() && !args[i + 1].starts_with("-")) {
      parsed.options.emplace_back(name, args[++i]);
    } else {
      parsed.options.emplace_back(name, "");
    }
  }
  return parsed;
}

bool asksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (isHelp(arg)) return true;
  }
  return false;
}

std::string helpText(std::string_view name, std::string_view usage, std::string_view summary, const CommandSyntax& syntax) {
  std::string text = "usage: wrenfold " + std::string(usage) + "\n\n" + std::string(summary) + "\n\noptions:\n";
  std::vector<std::pair<std::string, std::string>> options = {{"-h, --help", "print this help and exit"}};
  for (const OptionSyntax& option : syntax.options) {
    options.emplace_back(option.value.empty() ? option.name : option.name + " " + option.value, option.meaning);
  }
  appendTable(text, options);
  if (!syntax.operands.empty()) {
    text += "\noperands (one that begins with \"-\" is given after \"--\"):\n";
    std::vector<std::pair<std::string, std::string>> operands;
    for (const OperandSyntax& operand : syntax.operands) operands.emplace_back(operand.name, operand.meaning);
    appendTable(text, operands);
  }
  text += "\nexit status:\n";
  std::vector<std::pair<std::string, std::string>> exits;
  if (syntax.exits.empty()) {
    exits = {{"0", "done"}, {"1", "failed; the reason is on standard error"}};
  } else {
    for (const ExitSyntax& exit : syntax.exits) exits.emplace_back(std::to_string(exit.status), exit.meaning);
  }
  exits.emplace_back("2", "a usage error: an unknown option, or operands " +
                              std::string(name.empty() ? "wrenfold" : "the command") + " does not take");
  appendTable(text, exits);
  if (syntax.moreHelp) text += "\n" + syntax.moreHelp();
  return text;
}

int usageError(std::string_view message, std::string_view usage) {
  std::fprintf(stderr, "wrenfold: %.*s\n%.*s", static_cast<int>(message.size()), message.data(),
               static_cast<int>(usage.size()), usage.data());
  return 2;
}

std::optional<size_t> commandWordIndex(const std::vector<std::string>& args,
                                       const std::function<bool(std::string_view)>& takesValue) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return std::nullopt;
    if (arg.starts_with("-")) {
      if (arg.find('=') == std::string::npos && takesValue(arg) && i + 1 < args.size() && !args[i + 1].starts_with("-")) {
        ++i;
      }
      continue;
    }
    return i;
  }
  return std::nullopt;
}

}  // namespace shell
