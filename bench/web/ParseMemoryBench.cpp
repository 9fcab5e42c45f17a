// Peak resident memory of parsing hostile pages the way a channel fetch does (UTF-8 check,
// markup limits, parse, the six fields), each in a child process of its own: the figure is
// the child's peak above its resident size before the page was made. Children are capped at
// 2 GiB of address space and 60 s of processor time, so a page that would cost more stops
// there instead of taking the machine. Release build only: a sanitizer's memory says nothing.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Services/ChannelInfoFetcher.h"
#include "platform/runtime/ReadFile.h"

extern char** environ;

namespace {

constexpr size_t kMiB = 1024 * 1024;

std::string repeatUpTo(const std::string& piece, size_t bytes) {
  std::string out;
  out.reserve(bytes);
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

struct HostilePage {
  const char* name;
  std::function<std::string()> make;
};

const std::vector<HostilePage>& hostilePages() {
  static const std::vector<HostilePage> pages = {
      {"8 MiB of <p>", [] { return repeatUpTo("<p>", 8 * kMiB); }},
      {"8 MiB of <br>", [] { return repeatUpTo("<br>", 8 * kMiB); }},
      {"4 MB of <a>x", [] { return repeatUpTo("<a>x", 4000000); }},
      {"8 MiB of <li>", [] { return repeatUpTo("<li>", 8 * kMiB); }},
      {"8 MiB of <td> in a table", [] { return "<table>" + repeatUpTo("<td>", 8 * kMiB - 7); }},
      {"8 MiB of <div></div>", [] { return repeatUpTo("<div></div>", 8 * kMiB); }},
      {"8 MiB of x<!---->", [] { return repeatUpTo("x<!---->", 8 * kMiB); }},
      {"8 MiB of </x>", [] { return repeatUpTo("</x>", 8 * kMiB); }},
      {"8 MiB of tags with 26 attributes",
       [] { return repeatUpTo("<p a b c d e f g h i j k l m n o p q r s t u v w x y z>", 8 * kMiB); }},
      {"8 MiB of text", [] { return std::string(8 * kMiB, 'x'); }},
      {"8 MiB of NUL in a script", [] { return "<script>" + std::string(8 * kMiB - 8, '\0'); }},
      {"500 open <b> re-opened in 1 MB of <p>x</p>",
       [] {
         std::string page = "<p>";
         for (int i = 0; i < 500; ++i) page += "<b id=" + std::to_string(i) + ">";
         return page + "</p>" + repeatUpTo("<p>x</p>", 1000000);
       }},
      // Pages just within the node budget, each of the costliest kind of node, and one with
      // the most text besides: the most an accepted page can cost.
      {"99 990 <p>", [] { return repeatUpTo("<p>", 99990 * 3); }},
      {"99 990 <td> in a table", [] { return "<table>" + repeatUpTo("<td>", 99990 * 4); }},
      {"3 600 tags with 26 attributes",
       [] { return repeatUpTo("<p a b c d e f g h i j k l m n o p q r s t u v w x y z>", 3600 * 56); }},
      {"24 990 <a>x", [] { return repeatUpTo("<a>x", 24990 * 4); }},
      {"6 open <b> re-opened in 6 600 <p>x</p>",
       [] {
         std::string page = "<p>";
         for (int i = 0; i < 6; ++i) page += "<b id=" + std::to_string(i) + ">";
         return page + "</p>" + repeatUpTo("<p>x</p>", 6600 * 8);
       }},
      {"99 000 <p> and 7.7 MiB of text",
       [] { return repeatUpTo("<p>", 99000 * 3) + std::string(8 * kMiB - 99000 * 3, 'x'); }},
      {"a real page (durov)",
       [] {
         return platform::readFile(std::string(WRENFOLD_FIXTURE_DIR) + "/telegram/channel-verified-durov.html").valueOr("");
       }},
  };
  return pages;
}

long residentKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return 0;
}

// The child: makes page `index`, extracts, prints "<baseline KiB> <peak KiB> <record|nothing>".
int runChild(size_t index) {
  const rlimit memory{2048 * kMiB, 2048 * kMiB};
  const rlimit processor{60, 60};
  setrlimit(RLIMIT_AS, &memory);
  setrlimit(RLIMIT_CPU, &processor);
  const long baseline = residentKiB("VmRSS:");
  std::string page = hostilePages().at(index).make();
  const auto info = wrenfold::extractChannelInfo(std::move(page), "https://t.me/hostile", 0);
  const std::string outcome = info ? "record" : info.failure().reason();
  std::printf("%ld %ld %s\n", baseline, residentKiB("VmHWM:"), outcome.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return runChild(std::stoul(argv[2]));

  std::printf("%-46s %12s  %s\n", "page", "peak above", "outcome");
  for (size_t i = 0; i < hostilePages().size(); ++i) {
    int out[2];
    if (pipe(out) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string index = std::to_string(i);
    char* const childArgs[] = {argv[0], const_cast<char*>("--child"), const_cast<char*>(index.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, childArgs, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string answer;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (spawned == 0) wait4(pid, &status, 0, &usage);
    long baseline = 0, peak = 0;
    char outcome[200] = "";
    const char* name = hostilePages()[i].name;
    if (spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
        std::sscanf(answer.c_str(), "%ld %ld %199[^\n]", &baseline, &peak, outcome) == 3) {
      std::printf("%-46s %9.1f MB  %s\n", name, static_cast<double>(peak - baseline) / 1024.0, outcome);
    } else {
      std::printf("%-46s %12s  stopped at a cap (peak %.0f MB)\n", name, "over cap",
                  static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    std::fflush(stdout);
  }
  return 0;
}
