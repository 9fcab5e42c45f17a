// `wrenfold delete [--server URL] PATH`: removes one entry of the tree (TOP/KEY, such as
// channelRequest/KEY or stickerOrder/KEY), on the embedded store or on a directory service as
// its operator, and prints what it held. The way out for an entry that nothing else can read
// or decide: a malformed request, an order of the wrong shape, an entry the service cannot
// read.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/web/Url.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"
#include "shell/OperatorAccess.h"
#include "shell/OperatorOutput.h"

namespace {

namespace services = platform::services;
using platform::json::Value;

constexpr const char* kUsage = "usage: wrenfold delete [--server URL] [--] TOP/KEY (an entry, such as channelRequest/KEY)\n";

// The entry path the operator named, as segments; none, with the reason printed, when it does
// not name one entry of the tree.
std::optional<std::vector<std::string>> entryPath(const std::string& typed) {
  const std::string text = shell::typedText(typed);
  const std::vector<std::string> path = services::splitSlashPath(text);
  if (path.empty() || (path.size() == 1 && path[0].empty())) {
    std::fprintf(stderr, "wrenfold: delete removes one entry, never the whole tree; name one as TOP/KEY\n");
    return std::nullopt;
  }
  if (auto problem = services::pathProblem(path)) {
    std::fprintf(stderr, "wrenfold: %s is not a path of the tree: %s\n", platform::quoted(text).c_str(),
                 platform::escaped(*problem).c_str());
    return std::nullopt;
  }
  if (path.size() == 1) {
    std::fprintf(stderr, "wrenfold: delete removes one entry, never a whole node such as %s; name one as %s/KEY\n",
                 platform::quoted(path[0]).c_str(), platform::escaped(path[0]).c_str());
    return std::nullopt;
  }
  if (path.size() > 2) {
    std::fprintf(stderr, "wrenfold: delete removes a whole entry (TOP/KEY), not a part of one such as %s; nothing changed\n",
                 platform::quoted(text).c_str());
    return std::nullopt;
  }
  return path;
}

void printRemoved(const std::string& shownPath, const Value& held) {
  std::printf("Removed %s, which held:\n%s\n", shownPath.c_str(), shell::terminalSafeJson(held).value_or("?").c_str());
}

int nothingThere(const std::string& shownPath) {
  std::fprintf(stderr, "wrenfold: nothing is stored at %s; nothing changed\n", shownPath.c_str());
  return 1;
}

int deleteOnStore(const std::vector<std::string>& path, const std::string& shownPath) {
  services::StoreError error;
  auto store = shell::openExistingStore(&error);
  if (!store) return error ? shell::reportStoreFault(error) : 1;
  std::optional<Value> held;
  const bool written = store->transaction(
      [&](services::TreeTransaction& tx) {
        held = tx.read(path);
        if (!held || held->isNull()) return false;
        tx.set(path, Value());
        return true;
      },
      &error);
  if (!written) {
    if (!error.needsRestore()) std::fprintf(stderr, "wrenfold: nothing changed\n");
    return shell::reportStoreFault(error);
  }
  if (!held || held->isNull()) return nothingThere(shownPath);
  printRemoved(shownPath, *held);
  return 0;
}

int deleteOnService(const std::string& server, const std::vector<std::string>& path, const std::string& shownPath) {
  auto client = shell::operatorClient(server);
  if (!client) return 1;
  std::string target;
  for (const std::string& segment : path) target += "/" + platform::web::percentEncode(segment);
  target += ".json";
  // The removal answers nothing of what was there: read it first, to show it. The removal is
  // sent whatever the read found (but a refusal), so that an entry the service cannot read, or
  // reads as nothing, goes all the same.
  const auto read = client->call("GET", target);
  auto held = platform::json::parse(read.body);
  const bool readable = read.status == 200 && held.ok();
  if (read.status != 200 && read.status < 500) {
    std::fprintf(stderr, "wrenfold: cannot read %s: %s; nothing changed\n", shownPath.c_str(),
                 platform::quoted(read.errorMessage()).c_str());
    return 1;
  }
  const auto leftOut = service::client::damagedEntriesOf(read);
  const auto removed = client->call("DELETE", target);
  if (removed.status != 200 && removed.status != 204) {
    std::fprintf(stderr, "wrenfold: the service did not remove %s: %s\n", shownPath.c_str(),
                 platform::quoted(removed.errorMessage()).c_str());
    return 1;
  }
  if (readable && !held.value().isNull()) {
    printRemoved(shownPath, held.value());
  } else if (readable && leftOut.empty()) {
    return nothingThere(shownPath);
  } else {
    const std::string why = readable ? "it left it out as damaged" : read.errorMessage();
    std::printf("Removed %s (the service could not read what it held: %s).\n", shownPath.c_str(),
                platform::quoted(why).c_str());
  }
  return 0;
}

int runDelete(const shell::ParsedArguments& args) {
  const auto server = args.last("--server");
  if (args.operands.size() != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const auto path = entryPath(args.operands[0]);
  if (!path) return 2;
  const std::string shownPath = platform::quoted(services::joinPath(*path));
  return server ? deleteOnService(*server, *path, shownPath) : deleteOnStore(*path, shownPath);
}

const shell::CommandRegistration kDelete(
    {"delete",
     "delete [--server URL] [--] TOP/KEY",
     "remove one entry (a damaged request or order, a channel) and print it",
     runDelete,
     {.options = {{"--server", "URL", "work on the directory service at URL as its operator"}},
      .operands = {{"TOP/KEY", "the entry, such as channelRequest/KEY, as printed, quotes included or not"}},
      .exits = {{0, "the entry is removed"}, {1, "nothing was there, or it was not removed"}}}});

}  // namespace
