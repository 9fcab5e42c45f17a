#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The built `wrenfold` run as a child process with a data folder of the test's (WRENFOLD_BINARY
// names it), its exit status and output collected.
namespace testsupport {

struct CommandRun {
  int status = -1;  // exit status; -1 when killed by a signal
  std::string out;
  std::string err;
};

inline std::string slurp(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// Starts `argv` with the data folder `data`; `beforeExec` runs in the child.
// The words are made before the fork: a test may have threads running (a loopback server).
inline pid_t start(const std::filesystem::path& data, std::vector<std::string> argv, int out, int err,
                   const std::function<void()>& beforeExec = {}) {
  std::vector<char*> words;
  for (auto& word : argv) words.push_back(word.data());
  words.push_back(nullptr);
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::setenv("WRENFOLD_DATA_DIR", data.c_str(), 1);
  if (beforeExec) beforeExec();
  ::execv(words[0], words.data());
  ::_exit(127);
}

inline CommandRun finish(pid_t child, int out, int err) {
  CommandRun run;
  run.out = slurp(out);
  run.err = slurp(err);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline CommandRun wrenfold(const std::filesystem::path& data, std::vector<std::string> args,
                           const std::function<void()>& beforeExec = {}) {
  args.insert(args.begin(), WRENFOLD_BINARY);
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t child = start(data, args, out[1], err[1], beforeExec);
  ::close(out[1]);
  ::close(err[1]);
  return finish(child, out[0], err[0]);
}

}  // namespace testsupport
