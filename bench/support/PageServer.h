#pragma once

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/platform/web/Gzip.h"
#include "tests/platform/web/LoopbackServer.h"

namespace benchsupport {

// The saved preview pages, served at /c<i> (page i % 4) by a process of its own over
// kept-alive connections, each compressed once with gzip as Telegram sends it (the test server
// would compress every response anew, with brotli, and that is no part of a read's cost).
// Started before the benchmark's process starts any thread; stopped when destroyed, or when
// the benchmark's process ends.
class PageServer {
 public:
  static constexpr const char* kPages[] = {"channel-verified-durov.html", "group-2023.html", "bot-2021.html",
                                           "bot-2019.html"};

  // False when the server's process could not be started.
  bool start() {
    int ready[2];
    int stop[2];
    if (pipe(ready) != 0 || pipe(stop) != 0) return false;
    child_ = fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
      close(ready[0]);
      close(stop[1]);
      serve(ready[1], stop[0]);
      _exit(0);
    }
    close(ready[1]);
    close(stop[0]);
    stop_ = stop[1];
    int port = 0;
    const bool started = read(ready[0], &port, sizeof port) == static_cast<ssize_t>(sizeof port);
    close(ready[0]);
    base_ = "http://127.0.0.1:" + std::to_string(port);
    return started;
  }
  ~PageServer() {
    if (child_ <= 0) return;
    close(stop_);
    waitpid(child_, nullptr, 0);
  }

  // The link of channel `i`.
  std::string link(int i) const { return base_ + "/c" + std::to_string(i); }

 private:
  static void serve(int ready, int stop) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    testsupport::LoopbackServer server(testsupport::LoopbackServer::Connections::KeptAlive);
    std::vector<std::string> compressed;
    for (const char* page : kPages) compressed.push_back(testsupport::gzip(testsupport::telegramFixture(page)));
    server.server().Get(R"(/c(\d+))", [compressed](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(compressed[std::stoul(req.matches[1]) % compressed.size()], "text/html; charset=utf-8");
    });
    server.start();
    const int port = server.port();
    if (write(ready, &port, sizeof port) != static_cast<ssize_t>(sizeof port)) return;
    close(ready);
    char byte;
    while (read(stop, &byte, 1) > 0) {
    }
  }

  pid_t child_ = -1;
  int stop_ = -1;
  std::string base_;
};

}  // namespace benchsupport
