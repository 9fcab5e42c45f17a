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
                                           const std::string& logFile) {
  // Its output goes to a file, not a pipe: whatever it writes later can neither block it nor
  // end it.
  const int log = open(logFile.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) return platform::unavailable("cannot open " + logFile);
  const off_t from = lseek(log, 0, SEEK_END);
  std::vector<std::string> args{wrenfold, "serve", "--listen", "127.0.0.1:0"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(log);
    return platform::unavailable("cannot fork");
  }
  if (pid == 0) {
    // The service must not outlive the benchmark, even one killed by a timeout.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(log, 1);
    dup2(log, 2);
    execv(wrenfold.c_str(), argv.data());
    _exit(127);
  }
  pid_ = pid;

  const std::string marker = "listening on ";
  std::string said;
  size_t at = std::string::npos;
  size_t end = std::string::npos;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && running()) {
    char buffer[4096];
    const ssize_t got = pread(log, buffer, sizeof buffer, from + static_cast<off_t>(said.size()));
    if (got > 0) said.append(buffer, static_cast<size_t>(got));
    at = said.find(marker);
    end = at == std::string::npos ? at : said.find('\n', at);
    if (end != std::string::npos) break;
    if (said.size() > 65536) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(log);
  if (end == std::string::npos) {
    const std::string how = stop();
    return platform::unavailable("wrenfold serve did not start (" + how + "; see " + logFile + ")");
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
