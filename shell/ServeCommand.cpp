// `wrenfold serve`: the directory service for many devices, on PostgreSQL (service/), over the
// platform's asynchronous HTTP server. TLS is left to a reverse proxy in front of it.
#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/net/HttpServer.h"
#include "platform/runtime/MainQueue.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/ReadFile.h"
#include "service/DirectoryService.h"
#include "service/Schema.h"
#include "service/auth/ServiceKeys.h"
#include "service/http/DirectoryHttpService.h"
#include "service/pg/Migrations.h"
#include "service/push/PushMessages.h"
#include "shell/Command.h"
#include "shell/CommandLine.h"
#include "shell/InstalledFiles.h"
#include "shell/server/StopSignals.h"

namespace shell {
namespace {

constexpr const char* kUsage =
    "usage: wrenfold serve [--listen ADDRESS:PORT] [--database CONNINFO] [--api-key KEY] [--rules FILE]\n"
    "                      [--connections N] [--limit NAME=VALUE]... [--trusted-proxy ADDRESS]...\n"
    "                      [--push-topic NAME]...\n"
    "       wrenfold serve --new-operator-token [--database CONNINFO]\n"
    "\n"
    "  --limit NAME=VALUE      a bound on what one client may cost (repeatable; the names and\n"
    "                          their defaults below)\n"
    "  --trusted-proxy ADDRESS a proxy (address, or range like 10.0.0.0/8) whose PROXY header or\n"
    "                          X-Forwarded-For names the client (repeatable; default none)\n"
    "  --push-topic NAME       a topic devices may stream (repeatable; default: all)\n";

// Every limit and its default.
std::string limitsText() {
  std::string text = "limits (--limit NAME=VALUE):\n";
  const std::string limits = service::describeLimits(service::ServiceLimits{});
  size_t start = 0;
  while (start < limits.size()) {
    const size_t end = limits.find('\n', start);
    text += "  " + limits.substr(start, end - start) + "\n";
    start = end == std::string::npos ? limits.size() : end + 1;
  }
  return text;
}

// The usage, with every limit and its default.
std::string usageText() { return std::string(kUsage) + "\n" + limitsText(); }

// An IPv4 or IPv6 address, or a range of them ("10.0.0.0/8", "fd00::/8").
bool isAddressOrRange(const std::string& text) {
  const size_t slash = text.find('/');
  const std::string address = text.substr(0, slash);
  unsigned char bytes[16];
  unsigned maxPrefix = 0;
  if (::inet_pton(AF_INET, address.c_str(), bytes) == 1) {
    maxPrefix = 32;
  } else if (::inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
    maxPrefix = 128;
  } else {
    return false;
  }
  if (slash == std::string::npos) return true;
  const char* digits = text.data() + slash + 1;
  const char* end = text.data() + text.size();
  unsigned prefix = 0;
  const auto [stop, failure] = std::from_chars(digits, end, prefix);
  return digits != end && failure == std::errc() && stop == end && prefix <= maxPrefix;
}

// Reads the --limit, --trusted-proxy and --push-topic settings of `args` into `limits`; the
// message of the first bad one.
platform::Result<void> takeServiceSettings(const ParsedArguments& args, service::ServiceLimits& limits) {
  for (const std::string& setting : args.all("--limit")) {
    if (auto applied = service::applyLimitSetting(limits, setting); !applied.ok()) return applied;
  }
  for (const std::string& proxy : args.all("--trusted-proxy")) {
    if (!isAddressOrRange(proxy)) {
      return platform::invalid("--trusted-proxy takes an address or a range like 10.0.0.0/8, not \"" + proxy + "\"");
    }
    limits.trustedProxies.push_back(proxy);
  }
  const std::vector<std::string> topics = args.all("--push-topic");
  if (!topics.empty()) limits.pushTopics.clear();
  for (const std::string& topic : topics) {
    if (!service::push::isTopicName(topic)) {
      return platform::invalid("--push-topic takes a name of 1 to " + std::to_string(service::push::kMaxTopicBytes) +
                               " letters, digits and -_.~%, not \"" + topic.substr(0, 80) + "\"");
    }
    if (std::find(limits.pushTopics.begin(), limits.pushTopics.end(), topic) == limits.pushTopics.end()) {
      limits.pushTopics.push_back(topic);
    }
  }
  return {};
}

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

int runServe(const ParsedArguments& args) {
  const std::string listen = args.last("--listen").value_or("127.0.0.1:8080");
  const std::string conninfo = args.last("--database").value_or("");
  const auto apiKey = args.last("--api-key");
  const auto rulesFile = args.last("--rules");
  const auto connections = args.last("--connections");
  const bool makeToken = args.has("--new-operator-token");
  std::string address;
  uint16_t port = 0;
  service::ServiceOptions options;
  options.conninfo = conninfo;
  if (auto settings = takeServiceSettings(args, options.limits); !settings.ok()) {
    std::fprintf(stderr, "wrenfold serve: %s\n", settings.error().c_str());
    return 2;
  }
  options.apiKey = apiKey && !apiKey->empty() ? apiKey : std::nullopt;
  bool badConnections = false;
  if (connections) {
    const auto [end, failure] =
        std::from_chars(connections->data(), connections->data() + connections->size(), options.connections);
    badConnections = failure != std::errc() || end != connections->data() + connections->size() || options.connections == 0;
  }
  if (!args.operands.empty() || badConnections || !splitListen(listen, address, port)) {
    std::fputs(usageText().c_str(), stderr);
    return 2;
  }
  if (makeToken) return newOperatorToken(conninfo);

  if (!setInstalledAppPaths()) return 1;
  const std::filesystem::path rulesPath =
      rulesFile ? std::filesystem::path(*rulesFile) : platform::appPaths().resources / "database.rules.json";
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
  serverOptions.bodyDeadline = options.limits.bodyDeadline;
  serverOptions.maxConnectionsPerAddress = options.limits.connectionsPerAddress;
  serverOptions.newConnectionsPerAddressPerSecond = options.limits.newConnectionsPerAddressPerSecond;
  serverOptions.trustedProxies = options.limits.trustedProxies;
  platform::net::HttpServer server(http, serverOptions);
  if (auto started = server.start(); !started.ok()) {
    // A trusted proxy's range the server refuses (bits set past its prefix) is a bad setting.
    if (started.kind() == platform::ErrorKind::Invalid) {
      std::fprintf(stderr, "wrenfold serve: %s\n", started.error().c_str());
      return 2;
    }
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

const CommandRegistration kServe(
    {"serve",
     "serve [--listen ADDRESS:PORT] [--database CONNINFO] [--limit NAME=VALUE]...",
     "run the directory service for many devices on PostgreSQL",
     runServe,
     {.options = {{"--listen", "ADDRESS:PORT", "where to listen (default 127.0.0.1:8080)"},
                  {"--database", "CONNINFO", "the PostgreSQL database, as libpq's connection string"},
                  {"--api-key", "KEY", "the API key devices must send"},
                  {"--rules", "FILE", "the rules file (default: the installed database.rules.json)"},
                  {"--connections", "N", "the database connections and worker threads to hold (default 8)"},
                  {"--limit", "NAME=VALUE", "a bound on what one client may cost (repeatable; the limits below)"},
                  {"--trusted-proxy", "ADDRESS",
                   "a proxy (address, or range like 10.0.0.0/8) whose PROXY header or "
                   "X-Forwarded-For names the client (repeatable; default none)"},
                  {"--push-topic", "NAME", "a topic devices may stream (repeatable; default: all)"},
                  {"--new-operator-token", "", "print a new operator token (the earlier one stops working) and exit"}},
      .exits = {{0, "stopped by a signal, or the token printed"},
                {1, "the database, the rules or the address could not be used"}},
      .moreHelp = limitsText}});

}  // namespace
}  // namespace shell
