// Every command's command line through the built `wrenfold`: -h and --help print the command's
// help and touch nothing (no store, no file), an unknown option is a usage error, and an
// argument that begins with "-" is an operand only after "--".
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/runtime/ReadFile.h"
#include "tests/support/CommandRun.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::CommandRun;

// Every file under `folder` (its path from `folder`) and its bytes.
std::map<std::string, std::string> contentsOf(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    contents[name] = entry.is_regular_file() ? platform::readFile(entry.path()).valueOr("") : "(folder)";
  }
  return contents;
}

const std::map<std::string, std::string> kNothing;

class CommandHelpTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::filesystem::path data = dir / "data";
  std::filesystem::path work = dir / "work";  // the commands' working directory

  void SetUp() override {
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(work);
  }

  testsupport::ChildSetup inWork() const {
    testsupport::ChildSetup setup;
    setup.beforeExec = [folder = work.c_str()] {
      if (::chdir(folder) != 0) ::_exit(126);
    };
    return setup;
  }

  // `wrenfold ARGS` with the data folder `data`, in the folder `work`.
  CommandRun run(const std::vector<std::string>& args) { return testsupport::wrenfold(data, args, inWork()); }

  // Each of `runs` at the same time; their outcomes in the same order.
  std::vector<CommandRun> runAll(const std::vector<std::vector<std::string>>& runs) {
    struct Started {
      pid_t child;
      int out, err;
    };
    std::vector<Started> started;
    for (std::vector<std::string> args : runs) {
      args.insert(args.begin(), WRENFOLD_BINARY);
      int out[2], err[2];
      if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
      started.push_back({testsupport::start(data, args, out[1], err[1], inWork()), out[0], err[0]});
      ::close(out[1]);
      ::close(err[1]);
    }
    std::vector<CommandRun> outcomes;
    for (const Started& one : started) outcomes.push_back(testsupport::finish(one.child, one.out, one.err));
    return outcomes;
  }

  // The names of the registered commands, as `wrenfold --help` lists them.
  std::vector<std::string> commandNames() {
    const CommandRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    std::vector<std::string> names;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      const std::string prefix = "  wrenfold ";
      if (!line.starts_with(prefix) || line.size() == prefix.size() || line[prefix.size()] == '[') continue;
      names.push_back(line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size()));
    }
    return names;
  }

  // A store made by importing an empty directory.
  void makeStore() {
    const std::filesystem::path file = dir / "empty.json";
    std::ofstream(file) << R"({"categories":{},"channels":{},"stickers":{}})";
    const CommandRun imported = run({"import", file.string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    ASSERT_TRUE(std::filesystem::exists(data / "store/directory.sqlite"));
  }
};

TEST_F(CommandHelpTest, EveryCommandPrintsItsHelpAndTouchesNothing) {
  const std::vector<std::string> names = commandNames();
  for (const char* expected : {"requests", "approve", "reject", "orders", "delete", "revoke", "export", "import", "check",
                               "backup", "restore", "recover", "list", "info", "push", "serve", "check-links"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << " is not listed";
  }
  struct Ask {
    std::string name;
    std::vector<std::string> args;
  };
  std::vector<Ask> asks;
  for (const std::string& name : names) {
    asks.push_back({name, {name, "--help"}});
    asks.push_back({name, {name, "copy.sqlite", "--help"}});
  }
  // Wherever it stands before "--", whatever else is there.
  asks.push_back({"backup", {"backup", "-h", "copy.sqlite"}});
  asks.push_back({"backup", {"backup", "--help", "--", "copy.sqlite"}});
  asks.push_back({"backup", {"backup", "--unknown-option", "--help"}});
  asks.push_back({"approve", {"--server", "http://127.0.0.1:9", "approve", "--help"}});
  std::vector<std::vector<std::string>> runs;
  for (const Ask& ask : asks) runs.push_back(ask.args);
  const std::vector<CommandRun> helps = runAll(runs);
  ASSERT_EQ(helps.size(), asks.size());
  for (size_t i = 0; i < asks.size(); ++i) {
    const std::string shown = ::testing::PrintToString(asks[i].args);
    const CommandRun& help = helps[i];
    EXPECT_EQ(help.status, 0) << shown << "\n" << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: wrenfold " + asks[i].name)) << shown << "\n" << help.out;
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos) << shown;
    EXPECT_NE(help.out.find("\nexit status:\n"), std::string::npos) << shown;
    EXPECT_NE(help.out.find("  2  a usage error"), std::string::npos) << shown;
    EXPECT_EQ(help.err, "") << shown;
  }
  EXPECT_EQ(contentsOf(data), kNothing) << "help made something in the data folder";
  EXPECT_EQ(contentsOf(work), kNothing) << "help made something in the working directory";
}

TEST_F(CommandHelpTest, TheApplicationsHelpListsTheCommands) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--print", "--help"}, {"-h"}}) {
    const CommandRun help = run(args);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage: wrenfold [command] [arguments]")) << help.out;
    EXPECT_NE(help.out.find("  wrenfold backup FILE"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--port N"), std::string::npos) << help.out;
  }
  EXPECT_EQ(contentsOf(data), kNothing);
  EXPECT_EQ(contentsOf(work), kNothing);
}

// The store commands with a store present: help and a usage error leave it as it was and
// write no file named after an option.
TEST_F(CommandHelpTest, BackupAndRestoreTakeNoOptionAsAFile) {
  makeStore();
  const auto store = contentsOf(data);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"backup", "--help"}, 0, ""},
      {{"restore", "--help"}, 0, ""},
      {{"restore", "-h"}, 0, ""},
      {{"backup", "-x"}, 2, "wrenfold: unknown argument \"-x\"\nusage: wrenfold backup FILE\n"},
      {{"restore", "-x"}, 2, "wrenfold: unknown argument \"-x\"\nusage: wrenfold restore FILE\n"},
      {{"backup", "--to=copy"}, 2, "wrenfold: unknown argument \"--to\"\nusage: wrenfold backup FILE\n"},
      {{"backup", "-"}, 2, "wrenfold: unknown argument \"-\"\nusage: wrenfold backup FILE\n"},
      {{"check", "--json"}, 2, "wrenfold: unknown argument \"--json\"\nusage: wrenfold check\n"},
  };
  std::vector<std::vector<std::string>> runs;
  for (const Case& c : cases) runs.push_back(c.args);
  const std::vector<CommandRun> outcomes = runAll(runs);
  ASSERT_EQ(outcomes.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string shown = ::testing::PrintToString(cases[i].args);
    EXPECT_EQ(outcomes[i].status, cases[i].status) << shown << "\n" << outcomes[i].err;
    EXPECT_EQ(outcomes[i].err, cases[i].err) << shown;
    if (cases[i].status != 0) {
      EXPECT_EQ(outcomes[i].out, "") << shown;
    }
  }
  EXPECT_EQ(contentsOf(data), store) << "the store changed";
  EXPECT_EQ(contentsOf(work), kNothing) << "a file was made in the working directory";
}

TEST_F(CommandHelpTest, AnOperandThatBeginsWithADashFollowsTheDoubleDash) {
  makeStore();
  const CommandRun backedUp = run({"backup", "--", "-weird"});
  ASSERT_EQ(backedUp.status, 0) << backedUp.err;
  EXPECT_NE(backedUp.out.find("to \"-weird\"."), std::string::npos) << backedUp.out;
  ASSERT_TRUE(std::filesystem::is_regular_file(work / "-weird"));

  const CommandRun restored = run({"restore", "--", "-weird"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_NE(restored.out.find("from \"-weird\"."), std::string::npos) << restored.out;

  // A key that begins with "-" reaches the store only after "--"; before it, it is an option.
  const CommandRun unknownKey = run({"approve", "--", "-key"});
  EXPECT_EQ(unknownKey.status, 1);
  EXPECT_EQ(unknownKey.err, "wrenfold: no channel request has the key \"-key\"; nothing changed\n");
  const CommandRun option = run({"approve", "-key"});
  EXPECT_EQ(option.status, 2);
  EXPECT_TRUE(option.err.starts_with("wrenfold: unknown argument \"-key\"\nusage: wrenfold approve")) << option.err;

  // An option's value is never the next argument when that begins with "-": "--server" stands
  // without one here, and "--force" is read as the option it is.
  const CommandRun noServer = run({"import", "--server", "--force", (dir / "empty.json").string()});
  EXPECT_EQ(noServer.status, 1);
  EXPECT_NE(noServer.err.find("--server takes the service's address (http://HOST:PORT), not \"\""), std::string::npos)
      << noServer.err;
  EXPECT_TRUE(std::filesystem::exists(data / "store/directory.sqlite"));
}

}  // namespace
