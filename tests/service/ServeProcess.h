#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

// A `wrenfold serve` process of its own on `conninfo`, listening on a free loopback port (or
// `listen`), with `settings` added to its arguments. Ended (SIGTERM, then SIGKILL) with the
// object.
class ServeProcess {
 public:
  explicit ServeProcess(const std::string& conninfo, const std::string& listen = "127.0.0.1:0",
                        const std::vector<std::string>& settings = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> args{WRENFOLD_BINARY, "serve", "--listen", listen, "--database", conninfo,
                                  "--connections", "4"};
    args.insert(args.end(), settings.begin(), settings.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = posix_spawn(&pid_, WRENFOLD_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(out[0]);
      return;
    }
    // The first line says where it listens.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{out[0], POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) continue;
      char buffer[256];
      const ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      line.append(buffer, static_cast<size_t>(got));
    }
    ::close(out[0]);
    const std::string marker = "listening on ";
    const size_t at = line.find(marker);
    if (at != std::string::npos) url_ = line.substr(at + marker.size(), line.find('\n', at) - at - marker.size());
  }
  ~ServeProcess() { stop(SIGTERM); }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // "http://127.0.0.1:PORT"; empty when it did not start.
  const std::string& url() const { return url_; }
  int port() const { return url_.empty() ? 0 : std::stoi(url_.substr(url_.rfind(':') + 1)); }

  // Ends the process with `signal` (SIGKILL: as a crash would) and waits for it.
  void stop(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace testsupport
