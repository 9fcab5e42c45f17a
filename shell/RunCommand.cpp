// Plain `wrenfold`: runs the application and serves its window to a browser on 127.0.0.1,
// or, with --print, prints the window as text and exits.
#include "shell/RunCommand.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Network/BackendSetup.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/QuotedText.h"
#include "platform/ui/Application.h"
#include "shell/ApplicationWindow.h"
#include "shell/Command.h"
#include "shell/InstalledFiles.h"
#include "shell/MainQueueSettling.h"
#include "shell/server/ShellHost.h"
#include "shell/server/StopSignals.h"
#include "shell/window/TapTarget.h"
#include "shell/window/TextTreePrinter.h"

extern char** environ;

namespace shell {

const char* const kAddressFileName = "shell-address";

namespace {

// The window's address in the data folder, readable by this user only, while it lives.
class AddressFile {
 public:
  explicit AddressFile(const std::string& address) : file_(platform::appPaths().data / kAddressFileName) {
    std::error_code ignored;
    platform::createPrivateFolder(file_.parent_path());
    std::filesystem::remove(file_, ignored);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = address + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) std::filesystem::remove(file_, ignored);
  }
  ~AddressFile() {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  AddressFile(const AddressFile&) = delete;
  AddressFile& operator=(const AddressFile&) = delete;

 private:
  std::filesystem::path file_;
};

struct RunOptions {
  uint16_t port = 0;
  bool open = false;
  bool print = false;
  std::vector<std::string> taps;
  std::optional<std::string> server;
};

std::optional<RunOptions> parseRunOptions(const ParsedArguments& args, std::string& error) {
  RunOptions options;
  if (!args.operands.empty()) {
    error = "unknown argument \"" + args.operands.front() + "\" (see wrenfold --help)";
    return std::nullopt;
  }
  for (const auto& [flag, value] : args.options) {
    const bool takesValue = flag == "--port" || flag == "--server" || flag == "--tap";
    if (takesValue && value.empty()) {
      error = flag + " needs a value";
      return std::nullopt;
    }
    if (flag == "--port") {
      unsigned number = 0;
      const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (failure != std::errc() || end != value.data() + value.size() || number > 65535) {
        error = "--port takes a port number (0 to 65535), not \"" + value + "\"";
        return std::nullopt;
      }
      options.port = static_cast<uint16_t>(number);
    } else if (flag == "--server") {
      options.server = value;
    } else if (flag == "--tap") {
      options.taps.push_back(value);
    } else {
      (flag == "--open" ? options.open : options.print) = true;
    }
  }
  if (options.open && options.print) {
    error = "--open and --print do not go together";
    return std::nullopt;
  }
  return options;
}

// Taps through the named views, settling after each. False with a message when a name
// matches nothing on screen or the tap is refused.
bool tapThrough(WindowSession& session, const std::vector<std::string>& names) {
  // Without taps there is nothing to wait for: a page meets the launch as it happens.
  if (names.empty()) return true;
  settleMainQueue();
  for (const std::string& name : names) {
    session.publish();
    const auto document = platform::json::parse(*session.latestJson());
    const auto event = tapEventNamed(document.value(), name);
    if (!event) {
      std::fprintf(stderr, "wrenfold: nothing named %s is on screen to tap\n", platform::quoted(name).c_str());
      return false;
    }
    const EventOutcome outcome = session.handleEvent(platform::json::serialize(*event).value_or(""));
    if (!outcome.applied()) {
      std::fprintf(stderr, "wrenfold: the tap on %s was refused: %s\n", platform::quoted(name).c_str(),
                   platform::escaped(outcome.message).c_str());
      return false;
    }
    settleMainQueue();
  }
  return true;
}

ShellHost::Options hostOptions(uint16_t port, const std::filesystem::path& pageFolder) {
  ShellHost::Options options;
  options.port = port;
  options.pageFolder = pageFolder;
  options.fontFolder = platform::appPaths().resources / "fonts";
  options.colorsFile = platform::appPaths().resources / "colors.json";
  options.iconFile = platform::appPaths().resources / "images" / "app-logo.svg";
  return options;
}

// Hands the address to the desktop's opener without a shell in between.
void openInBrowser(const std::string& address) {
  std::vector<char*> argv = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "wrenfold: no browser could be started; open the address above\n");
    return;
  }
  // Reap it in the background; its outcome is the desktop's business.
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
}

int runApplication(const ParsedArguments& args) {
  std::string error;
  const auto options = parseRunOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "wrenfold: %s\n", error.c_str());
    return 2;
  }
  if (options->server) {
    if (auto used = wrenfold::useDirectoryService(*options->server); !used.ok()) {
      std::fprintf(stderr, "wrenfold: %s\n", used.error().c_str());
      return 2;
    }
  }
  const auto installed = findInstalledFiles();
  if (!installed) return 1;
  StopSignals stopSignals;
  auto application = launchApplicationWindow();
  if (!application) return 1;

  ShellHost host(application->window, platform::ui::Application::shared(), hostOptions(options->port, installed->page));
  if (!tapThrough(host.session(), options->taps)) return 1;
  if (options->print) {
    if (options->taps.empty()) settleMainQueue();
    host.session().publish();
    std::fputs(printTree(platform::json::parse(*host.session().latestJson()).value()).c_str(), stdout);
    return 0;
  }

  if (auto started = host.start(); !started.ok()) {
    std::fprintf(stderr, "wrenfold: %s\n", started.error().c_str());
    return 1;
  }
  std::printf("wrenfold: the window is at %s (Ctrl-C stops)\n", host.pageAddress().c_str());
  std::fflush(stdout);
  const AddressFile addressFile(host.pageAddress());
  if (options->open) openInBrowser(host.pageAddress());
  stopSignals.watch();
  platform::MainQueue::shared().run();
  host.stop();
  std::printf("wrenfold: stopped\n");
  return 0;
}

const CommandRegistration kRun(
    {"",
     "[--port N] [--open] [--tap NAME]... [--print] [--server URL]",
     "run the application and serve its window on 127.0.0.1",
     runApplication,
     {.options = {{"--port", "N", "serve on 127.0.0.1 port N (default: a free port)"},
                  {"--open", "", "also open the window's address in the desktop's browser"},
                  {"--tap", "NAME", "tap the view with that outlet name or label first (repeatable)"},
                  {"--print", "", "print the window as text and exit instead of serving it"},
                  {"--server", "URL",
                   "use the directory service at URL (`wrenfold serve`) instead of the configured "
                   "backend; its API key, if it asks for one, in $WRENFOLD_API_KEY"}},
      .exits = {{0, "stopped by a signal, or the window printed"},
                {1, "the application could not start or serve, or a tap found nothing"}}}});

}  // namespace
}  // namespace shell
