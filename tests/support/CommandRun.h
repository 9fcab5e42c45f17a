#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The built `wrenfold` run as a child process with a data folder of the test's (WRENFOLD_BINARY
// names it), its exit status and output collected.
namespace testsupport {

struct CommandRun {
  int status = -1;  // exit status; -1 when killed by a signal
  std::string out;
  std::string err;
};

// Reads `out` and `err` to their ends at once (a child that fills one pipe while the other is
// read would otherwise wait for ever), then closes them.
inline void drain(int out, int err, std::string& outText, std::string& errText) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&outText, &errText};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

// What a run of `wrenfold` gets besides its arguments: variables of its environment
// ("NAME=VALUE", in place of the test's own), and work to do in the child just before the
// program starts. That runs in the child of a process that may have threads (a loopback
// server): it may only call what is safe after fork (setrlimit, signal), nothing that allocates.
struct ChildSetup {
  std::vector<std::string> environment;
  std::function<void()> beforeExec;
};

// Starts `argv` with the data folder `data`, its standard output and error on `out` and `err`.
// Everything the child needs is made before the fork.
inline pid_t start(const std::filesystem::path& data, std::vector<std::string> argv, int out, int err,
                   const ChildSetup& setup = {}) {
  std::vector<char*> words;
  for (auto& word : argv) words.push_back(word.data());
  words.push_back(nullptr);
  std::vector<std::string> environment = setup.environment;
  environment.push_back("WRENFOLD_DATA_DIR=" + data.string());
  const auto replaced = [&](std::string_view variable) {
    for (const std::string& given : environment) {
      const std::string_view name = std::string_view(given).substr(0, given.find('=') + 1);
      if (variable.starts_with(name)) return true;
    }
    return false;
  };
  for (char** variable = environ; *variable; ++variable) {
    if (!replaced(*variable)) environment.emplace_back(*variable);
  }
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child != 0) return child;
  ::dup2(out, 1);
  ::dup2(err, 2);
  if (setup.beforeExec) setup.beforeExec();
  ::execve(words[0], words.data(), envp.data());
  ::_exit(127);
}

inline CommandRun finish(pid_t child, int out, int err) {
  CommandRun run;
  drain(out, err, run.out, run.err);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline CommandRun wrenfold(const std::filesystem::path& data, std::vector<std::string> args, const ChildSetup& setup = {}) {
  args.insert(args.begin(), WRENFOLD_BINARY);
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t child = start(data, args, out[1], err[1], setup);
  ::close(out[1]);
  ::close(err[1]);
  return finish(child, out[0], err[0]);
}

}  // namespace testsupport
