#include "bench/service/ServeProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Waits up to `limit` for `pid` to end; true (and its status in `status`) if it did.
bool waitFor(pid_t pid, std::chrono::milliseconds limit, int& status) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

ServeProcess::~ServeProcess() {
  if (pid_ > 0) stop();
}

platform::Result<void> ServeProcess::start(const std::string& wrenfold, const std::vector<std::string>& arguments,
                                           const std::string& errorFile) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return platform::unavailable("cannot make a pipe");
  const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  std::vector<std::string> args{wrenfold, "serve", "--listen", "127.0.0.1:0"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(output[0]);
    close(output[1]);
    if (errors >= 0) close(errors);
    return platform::unavailable("cannot fork");
  }
  if (pid == 0) {
    // The service must not outlive the benchmark, even one killed by a timeout.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(output[1], 1);
    if (errors >= 0) dup2(errors, 2);
    execv(wrenfold.c_str(), argv.data());
    _exit(127);
  }
  close(output[1]);
  if (errors >= 0) close(errors);
  pid_ = pid;

  const std::string marker = "listening on ";
  std::string said;
  auto announced = [&] {
    const size_t at = said.find(marker);
    return at != std::string::npos && said.find('\n', at) != std::string::npos;
  };
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!announced() && Clock::now() < deadline) {
    pollfd wait{output[0], POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(output[0], buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  const size_t at = said.find(marker);
  const size_t end = said.find('\n', at);
  if (at == std::string::npos || end == std::string::npos) {
    const std::string how = stop();
    return platform::unavailable("wrenfold serve did not start (" + how + "; see " + errorFile + ")");
  }
  url_ = said.substr(at + marker.size(), end - at - marker.size());
  port_ = static_cast<uint16_t>(std::stoul(url_.substr(url_.rfind(':') + 1)));
  return {};
}

bool ServeProcess::running() {
  if (pid_ <= 0) return false;
  if (endedEarly_) return false;
  if (waitpid(pid_, &exitStatus_, WNOHANG) == pid_) endedEarly_ = true;
  return !endedEarly_;
}

double ServeProcess::peakMemoryMib() const {
  if (pid_ <= 0 || endedEarly_) return 0;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

std::string ServeProcess::stop() {
  if (pid_ <= 0) return "not started";
  const pid_t pid = pid_;
  pid_ = -1;
  if (endedEarly_ || waitpid(pid, &exitStatus_, WNOHANG) == pid) return "had ended: " + describeStatus(exitStatus_);
  kill(pid, SIGTERM);
  int status = 0;
  if (waitFor(pid, std::chrono::seconds(5), status)) return "stopped";
  kill(pid, SIGKILL);
  waitFor(pid, std::chrono::seconds(5), status);
  return "killed after 5 s";
}

}  // namespace bench
