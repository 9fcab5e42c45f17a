// `wrenfold revoke --server URL REQUEST-KEY | --device ID`: ends the sessions of the accounts
// behind a request (the account that wrote it) or behind a device id (every account that wrote
// a request or order naming it), on a directory service. Their tokens stop working at once.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonValue.h"
#include "platform/runtime/QuotedText.h"
#include "shell/Command.h"
#include "shell/OperatorAccess.h"
#include "shell/OperatorOutput.h"

namespace {

namespace json = platform::json;

constexpr const char* kUsage =
    "usage: wrenfold revoke --server URL REQUEST-KEY\n"
    "       wrenfold revoke --server URL --device ID\n";

// The ids the answer lists as revoked; none when it is not {"revoked": [TEXT, …]}.
std::optional<std::vector<std::string>> revokedIn(const std::string& body) {
  const auto parsed = json::parse(body);
  if (!parsed.ok()) return std::nullopt;
  const json::Value* revoked = parsed.value().find("revoked");
  const json::Array* ids = revoked ? revoked->asArray() : nullptr;
  if (!ids) return std::nullopt;
  std::vector<std::string> out;
  for (const json::Value& id : *ids) {
    if (!id.asString()) return std::nullopt;
    out.push_back(*id.asString());
  }
  return out;
}

int runRevoke(const shell::ParsedArguments& args) {
  const auto server = args.last("--server");
  const auto device = args.last("--device");
  if (device ? !args.operands.empty() || device->empty() : args.operands.size() != 1) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!server) {
    std::fprintf(stderr,
                 "wrenfold: the embedded store has no accounts to revoke (its devices sign in on their own "
                 "machine); revoke works on a directory service: wrenfold revoke --server URL …\n");
    return 2;
  }
  const bool byDevice = device.has_value();
  const std::string named = shell::typedText(byDevice ? *device : args.operands[0]);
  const std::string what = byDevice ? "the device " + platform::quoted(named) : "the request " + platform::quoted(named);
  auto client = shell::operatorClient(*server);
  if (!client) return 1;
  const json::Value body = json::Value::object({{byDevice ? "device" : "request", json::Value::string(named)}});
  const auto reply = client->call("POST", "/v1/revoke", json::serialize(body).value_or("{}"));
  if (reply.status == 404) {
    std::fprintf(stderr, "wrenfold: no account to revoke for %s (%s); nothing changed\n", what.c_str(),
                 platform::quoted(reply.errorMessage()).c_str());
    return 1;
  }
  if (reply.status != 200) {
    std::fprintf(stderr, "wrenfold: the service did not revoke the accounts of %s: %s\n", what.c_str(),
                 platform::quoted(reply.errorMessage()).c_str());
    return 1;
  }
  const auto revoked = revokedIn(reply.body);
  if (!revoked) {
    std::fprintf(stderr, "wrenfold: the service revoked the accounts of %s but did not say which\n", what.c_str());
    return 1;
  }
  std::printf("Revoked %zu %s of %s; their sessions end now:\n", revoked->size(),
              revoked->size() == 1 ? "account" : "accounts", what.c_str());
  for (const std::string& id : *revoked) std::printf("  %s\n", platform::quoted(id).c_str());
  return 0;
}

const shell::CommandRegistration kRevoke(
    {"revoke",
     "revoke --server URL KEY",
     "end the sessions of the account that sent request KEY (--device ID: of every account that wrote as device ID)",
     runRevoke,
     {.options = {{"--server", "URL", "the directory service whose accounts to revoke (required)"},
                  {"--device", "ID",
                   "revoke every account that wrote a request or order as device ID, instead of KEY "
                   "(one that begins with \"-\" is given as --device=ID)"}},
      .operands = {{"KEY", "a request's key as `wrenfold requests` prints it, quotes included or not"}},
      .exits = {{0, "the accounts are revoked"}, {1, "none was, or the service did not say which"}}}});

}  // namespace
