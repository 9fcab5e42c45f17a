// `wrenfold serve`: the directory service for many devices, on PostgreSQL (service/), over the
// platform's asynchronous HTTP server. TLS is left to a reverse proxy in front of it.
#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "platform/net/HttpServer.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/ReadFile.h"
#include "service/DirectoryService.h"
#include "service/auth/ServiceKeys.h"
#include "service/http/DirectoryHttpService.h"
#include "service/pg/Migrations.h"
#include "service/Schema.h"
#include "shell/Command.h"
#include "shell/CommandLine.h"
#include "shell/InstalledFiles.h"
#include "shell/server/StopSignals.h"

namespace shell {
namespace {

constexpr const char* kUsage =
    "usage: wrenfold serve [--listen ADDRESS:PORT] [--database CONNINFO] [--api-key KEY] [--rules FILE]\n"
    "                      [--connections N]\n"
    "       wrenfold serve --new-operator-token [--database CONNINFO]\n";

// Push streams are connections: let this process hold as many as the system allows it.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

std::optional<size_t> openFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  return static_cast<size_t>(limit.rlim_cur);
}

bool splitListen(const std::string& listen, std::string& address, uint16_t& port) {
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  address = listen.substr(0, colon);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  unsigned value = 0;
  const char* digits = listen.data() + colon + 1;
  const auto [end, failure] = std::from_chars(digits, listen.data() + listen.size(), value);
  if (failure != std::errc() || end != listen.data() + listen.size() || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

int newOperatorToken(const std::string& conninfo) {
  service::pg::PgError error;
  auto connection = service::pg::PgConnection::open(conninfo, &error);
  if (!connection) {
    std::fprintf(stderr, "wrenfold: cannot reach the database: %s\n", error.message.c_str());
    return 1;
  }
  const auto migrated = service::pg::migrate(*connection, service::schemaMigrations());
  if (!migrated.ok) {
    std::fprintf(stderr, "wrenfold: %s\n", migrated.error.c_str());
    return 1;
  }
  auto token = service::auth::replaceOperatorToken(*connection);
  if (!token.ok()) {
    std::fprintf(stderr, "wrenfold: cannot make an operator token: %s\n", token.error().message.c_str());
    return 1;
  }
  // Shown this once; the database keeps only its hash. Any earlier token stops working.
  std::printf("%s\n", token.value().c_str());
  return 0;
}

int runServe(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const std::string listen = takeOption(args, "--listen").value_or("127.0.0.1:8080");
  const std::string conninfo = takeOption(args, "--database").value_or("");
  const auto apiKey = takeOption(args, "--api-key");
  const auto rulesFile = takeOption(args, "--rules");
  const auto connections = takeOption(args, "--connections");
  bool makeToken = false;
  for (auto it = args.begin(); it != args.end();) {
    if (*it == "--new-operator-token") {
      makeToken = true;
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  std::string address;
  uint16_t port = 0;
  service::ServiceOptions options;
  options.conninfo = conninfo;
  options.apiKey = apiKey && !apiKey->empty() ? apiKey : std::nullopt;
  if (connections) {
    const auto [end, failure] = std::from_chars(connections->data(), connections->data() + connections->size(),
                                                options.connections);
    if (failure != std::errc() || end != connections->data() + connections->size() || options.connections == 0) {
      args.push_back(*connections);
    }
  }
  if (!args.empty() || !splitListen(listen, address, port)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (makeToken) return newOperatorToken(conninfo);

  if (!setInstalledAppPaths()) return 1;
  const std::filesystem::path rulesPath = rulesFile ? std::filesystem::path(*rulesFile)
                                                    : platform::appPaths().resources / "database.rules.json";
  auto rulesText = platform::readFile(rulesPath);
  if (!rulesText.ok()) {
    std::fprintf(stderr, "wrenfold: cannot read the rules file %s\n", rulesPath.c_str());
    return 1;
  }
  options.rulesText = std::move(rulesText).value();

  // Before any thread starts: the signals go to the watcher only.
  StopSignals signals;
  raiseOpenFileLimit();
  auto opened = service::DirectoryService::open(options);
  if (!opened.ok()) {
    std::fprintf(stderr, "wrenfold: %s\n", opened.error().c_str());
    return 1;
  }
  const std::unique_ptr<service::DirectoryService> directory = std::move(opened).value();
  service::http::DirectoryHttpService http(*directory);
  platform::net::HttpServer::Options serverOptions;
  serverOptions.address = address;
  serverOptions.port = port;
  serverOptions.threads = 2;
  // Thousands of devices keep a push stream open; each is a connection and a file.
  const size_t files = openFileLimit().value_or(1024);
  serverOptions.maxConnections = files > 256 ? files - 128 : files / 2;
  serverOptions.maxWaitingForHead = 4096;
  platform::net::HttpServer server(http, serverOptions);
  if (auto started = server.start(); !started.ok()) {
    std::fprintf(stderr, "wrenfold: cannot listen on %s: %s\n", listen.c_str(), started.error().c_str());
    return 1;
  }
  const bool bracket = address.find(':') != std::string::npos;
  std::printf("wrenfold serve: listening on http://%s%s%s:%u\n", bracket ? "[" : "", address.c_str(), bracket ? "]" : "",
              server.port());
  std::fflush(stdout);
  signals.watch();
  platform::MainQueue::shared().run();
  server.stop(std::chrono::seconds(2));
  std::printf("wrenfold serve: stopped\n");
  return 0;
}

const CommandRegistration kServe({"serve", "serve [--listen ADDRESS:PORT] [--database CONNINFO]",
                                  "run the directory service for many devices on PostgreSQL", runServe});

}  // namespace
}  // namespace shell
