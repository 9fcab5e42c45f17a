/*
 * Runs the built wrenfold program as a child process and checks what it prints, its exit codes and
 * the server it starts. WrenfoldProcess spawns the binary with stdout and stderr on pipes, a
 * private data folder and a fixed environment. A test can then read output line by line, send
 * signals and wait for the exit code; the destructor kills and reaps a child still running and
 * removes the folder. The tests cover help text, refused arguments, the --print and --tap modes,
 * and serving on loopback until SIGINT or SIGTERM, including while a client holds a connection
 * open without finishing its head.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSocket.h"

extern char** environ;

namespace {

// One run of the built `wrenfold` with its own data folder.
class WrenfoldProcess {
 public:
  // The system's questions are answered in advance (denied) unless `ask`.
  enum class Questions { Preset, Ask };

  // The folder name joins this process's id with a per-process counter, so each instance in one
  // run gets its own folder; anything left from an earlier run with the same id is removed first.
  explicit WrenfoldProcess(const std::vector<std::string>& arguments, Questions questions = Questions::Preset) {
    data_ = std::filesystem::path(::testing::TempDir()) / ("run-command-" + std::to_string(::getpid()) + "-" +
                                                            std::to_string(counter_++));
    std::filesystem::remove_all(data_);
    int out[2], err[2];
    // If either pipe cannot be made, no child is spawned and pid_ stays -1.
    if (::pipe(out) != 0 || ::pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipes' write ends become stdout and stderr, and the read ends are closed
    // so the child does not hold them open.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // WRENFOLD_BINARY is both argv[0] and the path that is spawned.
    std::vector<std::string> words = {WRENFOLD_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Only these variables reach the child, so nothing from the test's own environment changes its
    // behaviour.
    std::vector<std::string> environment = {"WRENFOLD_DATA_DIR=" + data_.string(), "PATH=/usr/bin:/bin"};
    if (questions == Questions::Preset) {
      environment.push_back("WRENFOLD_TRACKING_ANSWER=denied");
      environment.push_back("WRENFOLD_NOTIFICATIONS_ANSWER=denied");
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    ::posix_spawn(&pid_, WRENFOLD_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent has already closed its copies of the write ends, so reads from these reach
    // end-of-file once the child closes its own.
    out_ = out[0];
    err_ = err[0];
  }
  // A child that has not been reaped is killed with SIGKILL and waited for, so no process outlives
  // the test.
  ~WrenfoldProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
    std::filesystem::remove_all(data_);
  }

  // Reads standard output until a line holds `pattern` (or the output ends); the line.
  std::string readLineWith(const std::string& pattern) {
    // Reads one byte at a time so that no byte past the matching line leaves the pipe. Every byte
    // read is also kept in `out`, which wait() later extends with the rest. A final line without a
    // newline is never returned.
    std::string line;
    char c;
    while (::read(out_, &c, 1) == 1) {
      out += c;
      if (c != '\n') {
        line += c;
        continue;
      }
      // The returned line leaves out its newline.
      if (line.find(pattern) != std::string::npos) return line;
      line.clear();
    }
    return {};
  }

  // Waits for the end; the exit code (-1 when killed by a signal).
  int wait() {
    // Both pipes are read to end-of-file before the child is reaped, stdout fully first and then
    // stderr.
    drain(out_, out);
    drain(err_, err);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    // For example, exit(2) gives 2 and death by SIGKILL gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Waits at most `limit` for the end; the exit code, or none while it still runs.
  std::optional<int> waitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // Polls every 20 ms without blocking. Once the deadline passes it returns none and leaves the
    // child running, for the destructor to kill.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    exited_ = true;
    // The pipes are read only after the child has ended, so these reads stop at end-of-file
    // instead of blocking.
    drain(out_, out);
    drain(err_, err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int number) { ::kill(pid_, number); }

  std::string out, err;

 private:
  // Reads until read returns 0 at end-of-file or -1 on error, appending each chunk.
  static void drain(int fd, std::string& into) {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(got));
  }

  // One counter shared by every instance in this process.
  static inline int counter_ = 0;
  std::filesystem::path data_;
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool exited_ = false;
};

TEST(RunCommandTest, HelpListsTheCommandsAndFlags) {
  WrenfoldProcess run({"--help"});
  ASSERT_EQ(run.wait(), 0);
  for (const char* word : {"wrenfold list", "wrenfold info", "--port N", "--open", "--tap NAME", "--print",
                           "--server URL"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word << "\n" << run.out;
  }
}

TEST(RunCommandTest, BadArgumentsAreRefusedClearly) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--port", "abc"}, "--port takes a port number"},
      {{"--port", "70000"}, "--port takes a port number"},
      {{"--port"}, "--port needs a value"},
      {{"--tap"}, "--tap needs a value"},
      {{"--bogus"}, "unknown argument \"--bogus\""},
      {{"--open", "--print"}, "do not go together"},
      {{"--server"}, "--server needs a value"},
      {{"--server", "127.0.0.1:8080"}, "--server takes the address of a directory service"},
      {{"--server", "ftp://127.0.0.1"}, "--server takes the address of a directory service"},
      {{"--server", "http://127.0.0.1:8080/some/path"}, "--server takes the address of a directory service"},
  };
  for (const auto& [arguments, message] : cases) {
    WrenfoldProcess run(arguments);
    // Argument errors give exit code 2, with the reason on stderr and nothing on stdout. 70000
    // lies above 65535, the largest TCP port, so it is refused like a non-number.
    EXPECT_EQ(run.wait(), 2) << arguments[0];
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(RunCommandTest, PrintShowsTheWindowAndTapsThroughFirst) {
  WrenfoldProcess home({"--print"});
  ASSERT_EQ(home.wait(), 0) << home.err;
  EXPECT_NE(home.out.find("<TabBarViewController>"), std::string::npos) << home.out;
  EXPECT_NE(home.out.find("tabBar#tabBar [Home* | Video | Stickers | More]"), std::string::npos) << home.out;
  EXPECT_NE(home.out.find("<HomeViewController"), std::string::npos) << home.out;

  WrenfoldProcess video({"--tap", "Video", "--print"});
  ASSERT_EQ(video.wait(), 0) << video.err;
  EXPECT_NE(video.out.find("[Home | Video* | Stickers | More]"), std::string::npos) << video.out;
  EXPECT_NE(video.out.find("<VideoChooseViewController"), std::string::npos) << video.out;

  // With the questions preset to denied, no alert remains in the printed window, even after the
  // tap to Video.
  EXPECT_EQ(video.out.find("alert"), std::string::npos) << video.out;

  // Without preset answers the program asks, and the notification question is printed as an alert
  // over the window.
  WrenfoldProcess asked({"--print"}, WrenfoldProcess::Questions::Ask);
  ASSERT_EQ(asked.wait(), 0) << asked.err;
  EXPECT_NE(asked.out.find("alert <AlertController overFullScreen> \"\xE2\x80\x9CWrenfold\xE2\x80\x9D Would Like to Send You Notifications\""),
            std::string::npos)
      << asked.out;
  // Two Allow taps answer the two questions that Preset would otherwise answer, after which no
  // alert is left.
  WrenfoldProcess answered({"--tap", "Allow", "--tap", "Allow", "--print"}, WrenfoldProcess::Questions::Ask);
  ASSERT_EQ(answered.wait(), 0) << answered.err;
  EXPECT_EQ(answered.out.find("alert"), std::string::npos) << answered.out;

  WrenfoldProcess nothing({"--tap", "no such view", "--print"});
  // An unknown tap target gives exit code 1, unlike the 2 given for bad arguments.
  EXPECT_EQ(nothing.wait(), 1);
  EXPECT_NE(nothing.err.find("nothing named \"no such view\" is on screen"), std::string::npos) << nothing.err;
}

TEST(RunCommandTest, ServesOnLoopbackWithATokenAndStopsOnCtrlC) {
  WrenfoldProcess run({});
  const std::string line = run.readLineWith("the window is at");
  std::smatch match;
  // Captures the port and the "/<64 hex>/" page path from the printed address; the pattern accepts
  // only the loopback address.
  ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)(/[0-9a-f]{64}/))"))) << line;
  const int port = std::stoi(match[1]);
  const std::string page = match[2];

  httplib::Client http("127.0.0.1", port);
  auto tree = http.Get(page + "tree");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->status, 200);
  // The launch screen first, then the tab bar: either way a screen is shown.
  EXPECT_EQ(tree->body.rfind("{\"version\":", 0), 0u) << tree->body.substr(0, 80);
  EXPECT_NE(tree->body.find("\"screens\":[{\"kind\":"), std::string::npos);
  // Same length and alphabet as a real token but wrong, so it must get the same 404 as any unknown
  // path.
  auto guessed = http.Get("/" + std::string(64, '0') + "/tree");
  ASSERT_TRUE(guessed);
  EXPECT_EQ(guessed->status, 404);

  // SIGINT is a clean stop: exit code 0 and the "stopped" line on stdout.
  run.signal(SIGINT);
  EXPECT_EQ(run.wait(), 0) << run.err;
  EXPECT_NE(run.out.find("wrenfold: stopped"), std::string::npos) << run.out;
}


TEST(RunCommandTest, StopsWithinSecondsOfSigtermWhileAClientDripsItsHead) {
  WrenfoldProcess run({});
  const std::string line = run.readLineWith("the window is at");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) << line;
  const auto port = static_cast<uint16_t>(std::stoi(match[1]));

  // Without the token, a header a byte at a time; a new connection whenever one is closed,
  // so that one is always there, whatever the server's own deadlines.
  std::atomic<bool> done{false};
  // The optional holds at most one connection. When none exists yet, or the next byte cannot be
  // sent within 100 ms, a fresh connection is opened and sent a request line and the start of a
  // header that never ends.
  std::thread dripper([&] {
    std::optional<testsupport::LoopbackSocket> socket;
    while (!done) {
      if (!socket || !socket->send("a", std::chrono::milliseconds(100))) {
        socket.emplace(port);
        if (!socket->send("GET / HTTP/1.1\r\nX-Slow: ")) socket.reset();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Gives the dripper time to open its first connection before the stop signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.signal(SIGTERM);
  // The dripper is stopped only after this wait, so a slow connection stays open through the whole
  // shutdown.
  const auto code = run.waitFor(std::chrono::seconds(10));
  done = true;
  dripper.join();
  ASSERT_TRUE(code) << "still running 10 s after SIGTERM";
  EXPECT_EQ(*code, 0) << run.err;
  EXPECT_NE(run.out.find("wrenfold: stopped"), std::string::npos) << run.out;
}

}  // namespace
