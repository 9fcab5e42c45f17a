// The operator's commands on channel requests: list them, approve or reject one. On the
// embedded store, or on a directory service with --server URL. What a device wrote (keys,
// links, device ids) is printed quoted, and entries that are not readable requests are named.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "app/Network/BackendSetup.h"
#include "app/Network/Moderation.h"
#include "platform/runtime/QuotedText.h"
#include "platform/services/database/TreeKeys.h"
#include "platform/web/Url.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"
#include "shell/EntryListing.h"
#include "shell/EntryProblems.h"
#include "shell/OperatorAccess.h"
#include "shell/OperatorOutput.h"

namespace {

using platform::json::Value;
using wrenfold::ChannelRequest;
using wrenfold::ModerationOutcome;

constexpr const char* kNode = "channelRequest";

struct RequestListing {
  std::vector<wrenfold::StoredRequest> requests;
  shell::DamagedFindings damaged;

  void take(const std::string& key, const Value& entry) {
    if (auto request = wrenfold::requestFromEntry(key, entry)) {
      requests.push_back({key, std::move(*request)});
    } else {
      damaged.entries.push_back({std::string(kNode) + "/" + key, *shell::requestProblem(key, entry)});
    }
  }
};

void printRequests(RequestListing& listing) {
  std::stable_sort(listing.requests.begin(), listing.requests.end(),
                   [](const auto& a, const auto& b) { return a.request.timestamp > b.request.timestamp; });
  if (listing.requests.empty()) std::printf("No channel requests.\n");
  for (const auto& stored : listing.requests) {
    std::printf("%s  %-9s %s  device %s\n", platform::quoted(stored.key).c_str(),
                std::string(wrenfold::statusText(stored.request.status)).c_str(),
                platform::quoted(stored.request.channel.shareLink).c_str(), platform::quoted(stored.request.device).c_str());
  }
  shell::printDamaged(listing.damaged, "channel requests");
}

int listRequests(const shell::ParsedArguments& args) {
  const auto server = args.last("--server");
  if (!args.operands.empty()) {
    std::fprintf(stderr, "usage: wrenfold requests [--server URL]\n");
    return 2;
  }
  RequestListing listing;
  const auto take = [&](const std::string& key, const Value& entry) { listing.take(key, entry); };
  if (server) {
    const auto read = shell::readAsOperator(*server, std::string("/") + kNode + ".json", "the requests");
    if (!read) return 1;
    if (!shell::forEachEntry(read->node, take)) listing.damaged.entries.push_back({kNode, "not an object of entries"});
    shell::addLeftOutByService(listing.damaged, read->leftOut);
    printRequests(listing);
    return 0;
  }
  auto services = shell::bootstrapServices(platform::services::StoreAccess::readOnly);
  if (!services) return 1;
  platform::services::StoreError error;
  const std::string node[] = {kNode};
  if (!services->store->forEachChild(node, take, &error)) return shell::reportStoreFault(error);
  printRequests(listing);
  return 0;
}

// What is stored at channelRequest/KEY when a decision found no readable request there: none
// when nothing is; why it is no request otherwise.
using EntryLookup = std::function<std::optional<std::string>()>;

// What the operator reads of a decision; `fault` is the failure of a decision that failed, and
// `conflict` what kept an approval from being made (ModerationOutcome::listedAlready).
int report(ModerationOutcome outcome, const std::string& key, ChannelRequest::Status decision, const EntryLookup& lookUp,
           const wrenfold::ApprovalConflict& conflict, const std::function<int()>& fault) {
  switch (outcome) {
    case ModerationOutcome::decided:
      std::printf("Request %s %s.\n", platform::quoted(key).c_str(), std::string(wrenfold::statusText(decision)).c_str());
      return 0;
    case ModerationOutcome::unknownKey:
      if (const auto damaged = lookUp()) {
        const std::string path = std::string(kNode) + "/" + key;
        std::fprintf(stderr,
                     "wrenfold: %s is not a readable channel request (%s); nothing changed "
                     "(`wrenfold delete %s` removes it)\n",
                     platform::quoted(path).c_str(), platform::escaped(*damaged).c_str(), platform::quoted(path).c_str());
        return 1;
      }
      std::fprintf(stderr, "wrenfold: no channel request has the key %s; nothing changed\n", platform::quoted(key).c_str());
      return 1;
    case ModerationOutcome::alreadyDecided:
      std::fprintf(stderr, "wrenfold: request %s was decided already; nothing changed\n", platform::quoted(key).c_str());
      return 1;
    case ModerationOutcome::listedAlready:
      std::fprintf(stderr, "wrenfold: %s\n", wrenfold::describeApprovalConflict(key, conflict).c_str());
      return 1;
    case ModerationOutcome::failed: return fault();
  }
  return 1;
}

// The approval conflict a service's 409 answer names ({"conflict": "listedKey", "channel": KEY,
// "username": NAME}); none for another 409 (a request decided already).
std::optional<wrenfold::ApprovalConflict> approvalConflictIn(const std::string& body) {
  const auto parsed = platform::json::parse(body);
  if (!parsed.ok()) return std::nullopt;
  const std::string* name = parsed.value().findString("conflict");
  const auto kind = name ? wrenfold::approvalConflictKind(*name) : std::nullopt;
  if (!kind) return std::nullopt;
  const std::string* channel = parsed.value().findString("channel");
  const std::string* username = parsed.value().findString("username");
  return wrenfold::ApprovalConflict{*kind, channel ? *channel : std::string(), username ? *username : std::string()};
}

int decideThroughService(const std::string& server, const std::string& key, ChannelRequest::Status decision,
                         const char* verb) {
  auto client = shell::operatorClient(server);
  if (!client) return 1;
  const std::string path = "/" + std::string(kNode) + "/" + platform::web::percentEncode(key);
  const auto reply = client->call("POST", "/v1/requests/" + platform::web::percentEncode(key) + ":" + verb);
  const auto conflict = reply.status == 409 ? approvalConflictIn(reply.body) : std::nullopt;
  const ModerationOutcome outcome = reply.status == 200   ? ModerationOutcome::decided
                                    : reply.status == 404 ? ModerationOutcome::unknownKey
                                    : conflict            ? ModerationOutcome::listedAlready
                                    : reply.status == 409 ? ModerationOutcome::alreadyDecided
                                                          : ModerationOutcome::failed;
  const EntryLookup lookUp = [&]() -> std::optional<std::string> {
    const auto entry = client->call("GET", path + ".json");
    if (entry.status >= 500) return "the service cannot read it: " + entry.errorMessage();
    auto parsed = platform::json::parse(entry.body);
    if (entry.status != 200 || !parsed.ok() || parsed.value().isNull()) return std::nullopt;
    return shell::requestProblem(key, parsed.value());
  };
  return report(outcome, key, decision, lookUp, conflict.value_or(wrenfold::ApprovalConflict{}), [&] {
    std::fprintf(stderr, "wrenfold: cannot record the decision: %s\n", platform::quoted(reply.errorMessage()).c_str());
    return 1;
  });
}

int decide(const shell::ParsedArguments& args, ChannelRequest::Status decision, const char* verb) {
  const auto server = args.last("--server");
  if (args.operands.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold %s [--server URL] [--] <key>\n", verb);
    return 2;
  }
  const std::string key = shell::typedText(args.operands[0]);
  if (server) return decideThroughService(*server, key, decision, verb);
  auto services = shell::bootstrapServices();
  if (!services) return 1;
  platform::services::StoreError error;
  wrenfold::ApprovalConflict conflict;
  const ModerationOutcome outcome = wrenfold::decideRequest(*services->store, key, decision, &error, &conflict);
  const EntryLookup lookUp = [&]() -> std::optional<std::string> {
    if (!platform::services::isValidKey(key)) return std::nullopt;
    platform::services::StoreError readError;
    const std::string path[] = {kNode, key};
    const auto entry = services->store->read(path, &readError);
    if (readError) return wrenfold::describeStoreFault(readError);
    return entry ? shell::requestProblem(key, *entry) : std::nullopt;
  };
  return report(outcome, key, decision, lookUp, conflict, [&] {
    if (!error.needsRestore()) std::fprintf(stderr, "wrenfold: nothing changed\n");
    return shell::reportStoreFault(error);
  });
}

int approve(const shell::ParsedArguments& args) { return decide(args, ChannelRequest::Status::approved, "approve"); }
int reject(const shell::ParsedArguments& args) { return decide(args, ChannelRequest::Status::rejected, "reject"); }

const shell::OptionSyntax kServer{"--server", "URL", "work on the directory service at URL as its operator"};
const shell::OperandSyntax kKey{"KEY", "the request's key as `wrenfold requests` prints it, quotes included or not"};

const shell::CommandRegistration kRequests({"requests",
                                            "requests [--server URL]",
                                            "list channel requests, newest first, and the damaged ones",
                                            listRequests,
                                            {.options = {kServer}}});
const shell::CommandRegistration kApprove({"approve",
                                           "approve [--server URL] [--] <key>",
                                           "approve a pending request and list its channel",
                                           approve,
                                           {.options = {kServer},
                                            .operands = {kKey},
                                            .exits = {{0, "the request is approved"},
                                                      {1, "it was not; the reason is on standard error"}}}});
const shell::CommandRegistration kReject({"reject",
                                          "reject [--server URL] [--] <key>",
                                          "reject a pending request",
                                          reject,
                                          {.options = {kServer},
                                           .operands = {kKey},
                                           .exits = {{0, "the request is rejected"},
                                                     {1, "it was not; the reason is on standard error"}}}});

}  // namespace
