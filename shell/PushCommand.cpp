// `wrenfold push "<title>" "<body>"`: sends a push message to the topic "all" of the running
// application, through its window's address (port and token), as the push service would; with
// --server URL, to every device of a directory service (its push streams).
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/Paths.h"
#include "platform/runtime/QuotedText.h"
#include "shell/Command.h"
#include "shell/InstalledFiles.h"
#include "shell/OperatorAccess.h"
#include "shell/RunCommand.h"

namespace shell {
namespace {

namespace json = platform::json;

constexpr const char* kUsage = "usage: wrenfold push [--to ADDRESS | --server URL] \"<title>\" \"<body>\"\n";

// The parts of a window address "http://127.0.0.1:PORT/TOKEN/" (or localhost).
struct WindowAddress {
  std::string host;
  int port = 0;
  std::string token;
};

std::optional<WindowAddress> parseAddress(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  WindowAddress address;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    const std::string prefix = std::string("http://") + host + ":";
    if (text.substr(0, prefix.size()) == prefix) {
      address.host = host;
      text.remove_prefix(prefix.size());
    }
  }
  if (address.host.empty()) return std::nullopt;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), address.port);
  if (failure != std::errc() || address.port <= 0 || address.port > 65535) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  if (text.empty() || text.front() != '/') return std::nullopt;
  text.remove_prefix(1);
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.size() != 64) return std::nullopt;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  address.token = std::string(text);
  return address;
}

// The address the running application left in its data folder; none, with the reason
// printed, when there is none or it is not a private file of this user.
std::optional<std::string> runningAddress() {
  const auto file = platform::appPaths().data / kAddressFileName;
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    std::fprintf(stderr, "wrenfold: no running application found (%s is missing); start `wrenfold` or give --to\n",
                 platform::quoted(file.string()).c_str());
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    std::fprintf(stderr, "wrenfold: %s is not a private file of this user; not using it\n",
                 platform::quoted(file.string()).c_str());
    return std::nullopt;
  }
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A message id of the push service's kind: digits, new for every message.
std::string newMessageId() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

int pushThroughService(const std::string& server, const std::string& title, const std::string& body) {
  auto client = operatorClient(server);
  if (!client) return 1;
  const json::Value message = json::Value::object({
      {"topic", json::Value::string("all")},
      {"title", json::Value::string(title)},
      {"body", json::Value::string(body)},
      {"data", json::Value::object({})},
  });
  const auto reply = client->call("POST", "/v1/push/send", json::serialize(message).value_or("{}"));
  if (reply.status != 200) {
    std::fprintf(stderr, "wrenfold: the service did not send the push: %s\n",
                 platform::quoted(reply.errorMessage()).c_str());
    return 1;
  }
  std::printf("wrenfold: sent to the topic \"all\" of %s\n", platform::quoted(server).c_str());
  return 0;
}

int runPush(const ParsedArguments& args) {
  const auto server = args.last("--server");
  std::optional<std::string> to = args.last("--to");
  const std::vector<std::string>& texts = args.operands;
  if (texts.size() != 2 || (server && to)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (server) return pushThroughService(*server, texts[0], texts[1]);
  if (!setInstalledAppPaths()) return 1;
  if (!to) to = runningAddress();
  if (!to) return 1;
  const auto address = parseAddress(*to);
  if (!address) {
    std::fprintf(stderr, "wrenfold: %s is not a window address (http://127.0.0.1:PORT/TOKEN/)\n",
                 platform::quoted(*to).c_str());
    return 2;
  }

  const json::Value event = json::Value::object({
      {"type", json::Value::string("push")},
      {"topic", json::Value::string("all")},
      {"title", json::Value::string(texts[0])},
      {"body", json::Value::string(texts[1])},
      {"data", json::Value::object({{"gcm.message_id", json::Value::string(newMessageId())}})},
  });
  httplib::Client http(address->host, address->port);
  http.set_connection_timeout(std::chrono::seconds(5));
  http.set_read_timeout(std::chrono::seconds(15));
  const auto answer = http.Post("/" + address->token + "/event", json::serialize(event).value_or("{}"), "application/json");
  if (!answer) {
    std::fprintf(stderr, "wrenfold: no application answered at %s:%d (%s)\n", address->host.c_str(), address->port,
                 httplib::to_string(answer.error()).c_str());
    return 1;
  }
  if (answer->status != 200) {
    const auto reply = json::parse(answer->body);
    const std::string* error = reply.ok() ? reply.value().findString("error") : nullptr;
    std::fprintf(stderr, "wrenfold: the application refused the message (%d): %s\n", answer->status,
                 platform::quoted(error ? *error : answer->body.substr(0, service::client::kMostMessageBytes)).c_str());
    return 1;
  }
  std::printf("wrenfold: sent to the topic \"all\"\n");
  return 0;
}

const CommandRegistration kPush(
    {"push",
     "push [--to ADDRESS | --server URL] <title> <body>",
     "send a push message to the topic \"all\" (the running application, or a service's devices)",
     runPush,
     {.options = {{"--to", "ADDRESS", "the window address of the application (default: the running one's)"},
                  {"--server", "URL", "send it to every device of the directory service at URL, as its operator"}},
      .operands = {{"<title>", "the message's title"}, {"<body>", "its text"}},
      .exits = {{0, "the message is sent"}, {1, "it was not; the reason is on standard error"}}}});

}  // namespace
}  // namespace shell
