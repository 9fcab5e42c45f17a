// The data folder of real runs of `wrenfold` (the application, printing its window once) and
// `wrenfold import` (which makes the store): a folder the user named keeps its mode, and every
// folder a run makes is the owner's alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Runs `wrenfold` with `arguments` and WRENFOLD_DATA_DIR set to `data`; its exit code.
int runWithDataFolder(const std::vector<std::string>& arguments, const fs::path& data) {
  std::vector<std::string> words = {WRENFOLD_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = {"WRENFOLD_DATA_DIR=" + data.string(), "PATH=/usr/bin:/bin",
                                          "WRENFOLD_TRACKING_ANSWER=denied", "WRENFOLD_NOTIFICATIONS_ANSWER=denied"};
  std::vector<char*> argv, envp;
  for (auto& word : words) argv.push_back(word.data());
  for (auto& entry : environment) envp.push_back(entry.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, WRENFOLD_BINARY, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The permission bits of `path`, sticky bit included, or -1 when it is not there.
int modeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

TEST(DataFolderTest, AFolderTheUserNamedKeepsItsModeAndTheRunsOwnFoldersAreTheOwnersAlone) {
  struct Case {
    const char* what;
    int existing;  // the named folder's mode before the run; -1 when it does not exist yet
    int after;     // its mode after the run
  };
  const Case cases[] = {
      {"a shared folder, as /tmp is", 01777, 01777},
      {"a folder others may read", 0755, 0755},
      {"a folder of the owner's", 0700, 0700},
      {"a folder the run makes", -1, 0700},
  };
  for (const Case& c : cases) {
    testsupport::TempDir files;
    const std::string directory = (files / "directory.json").string();
    { std::ofstream(directory) << R"({"categories":{},"channels":{},"stickers":{}})"; }
    for (const std::vector<std::string>& command : {std::vector<std::string>{"--print"}, {"import", directory}}) {
      SCOPED_TRACE(std::string(c.what) + ", wrenfold " + command[0]);
      testsupport::TempDir temp;
      // Two levels the run makes when the folder does not exist yet.
      const fs::path data = c.existing < 0 ? temp / "made" / "data" : temp / "data";
      if (c.existing >= 0) {
        fs::create_directory(data);
        ASSERT_EQ(::chmod(data.c_str(), static_cast<mode_t>(c.existing)), 0);
      }
      ASSERT_EQ(runWithDataFolder(command, data), 0);
      EXPECT_EQ(modeOf(data), c.after);
      if (c.existing < 0) {
        EXPECT_EQ(modeOf(temp / "made"), 0700);
      }
      int ownFolders = 0;
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data)) {
        if (!entry.is_directory()) continue;
        ++ownFolders;
        EXPECT_EQ(modeOf(entry.path()), 0700) << entry.path();
      }
      EXPECT_GT(ownFolders, 0) << "the store's folder at least";
    }
  }
}

}  // namespace
