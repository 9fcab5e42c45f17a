// The operator's commands on channel requests: list them, approve or reject one. On the
// embedded store, or on a directory service with --server URL.
#include <cstdio>
#include <functional>
#include <string>

#include "app/Network/Moderation.h"
#include "platform/web/Url.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"
#include "shell/CommandLine.h"
#include "shell/OperatorAccess.h"

namespace {

using platform::json::Value;
using wrenfold::ChannelRequest;
using wrenfold::ModerationOutcome;

void printRequests(const std::vector<wrenfold::StoredRequest>& requests) {
  if (requests.empty()) std::printf("No channel requests.\n");
  for (const auto& stored : requests) {
    std::printf("%s  %-9s %s  device %s\n", stored.key.c_str(),
                std::string(wrenfold::statusText(stored.request.status)).c_str(),
                stored.request.channel.shareLink.c_str(), stored.request.device.c_str());
  }
}

int listRequests(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const auto server = shell::takeOption(args, "--server");
  if (!args.empty()) {
    std::fprintf(stderr, "usage: wrenfold requests [--server URL]\n");
    return 2;
  }
  if (server) {
    const auto requests = shell::readAsOperator(*server, "/channelRequest.json", "the requests");
    if (!requests) return 1;
    printRequests(wrenfold::requestsIn(*requests));
    return 0;
  }
  auto services = shell::bootstrapServices();
  if (!services) return 1;
  platform::services::StoreError error;
  const auto requests = wrenfold::storedRequests(*services->store, &error);
  if (!requests) return shell::reportStoreFault(error);
  printRequests(*requests);
  return 0;
}

// What the operator reads of a decision; `fault` is the failure of a decision that failed.
int report(ModerationOutcome outcome, const std::string& key, ChannelRequest::Status decision,
           const std::function<int()>& fault) {
  switch (outcome) {
    case ModerationOutcome::decided:
      std::printf("Request %s %s.\n", key.c_str(), std::string(wrenfold::statusText(decision)).c_str());
      return 0;
    case ModerationOutcome::unknownKey:
      std::fprintf(stderr, "wrenfold: no channel request has the key %s; nothing changed\n", key.c_str());
      return 1;
    case ModerationOutcome::alreadyDecided:
      std::fprintf(stderr, "wrenfold: request %s was decided already; nothing changed\n", key.c_str());
      return 1;
    case ModerationOutcome::failed:
      return fault();
  }
  return 1;
}

int decide(const std::vector<std::string>& arguments, ChannelRequest::Status decision, const char* verb) {
  std::vector<std::string> args = arguments;
  const auto server = shell::takeOption(args, "--server");
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold %s [--server URL] <key>\n", verb);
    return 2;
  }
  const std::string& key = args[0];
  if (server) {
    auto client = shell::operatorClient(*server);
    if (!client) return 1;
    const auto reply = client->call("POST", "/v1/requests/" + platform::web::percentEncode(key) + ":" + verb);
    const ModerationOutcome outcome = reply.status == 200   ? ModerationOutcome::decided
                                      : reply.status == 404 ? ModerationOutcome::unknownKey
                                      : reply.status == 409 ? ModerationOutcome::alreadyDecided
                                                            : ModerationOutcome::failed;
    return report(outcome, key, decision, [&] {
      std::fprintf(stderr, "wrenfold: cannot record the decision: %s\n", reply.errorMessage().c_str());
      return 1;
    });
  }
  auto services = shell::bootstrapServices();
  if (!services) return 1;
  platform::services::StoreError error;
  const ModerationOutcome outcome = wrenfold::decideRequest(*services->store, key, decision, &error);
  return report(outcome, key, decision, [&] {
    if (!error.needsRestore()) std::fprintf(stderr, "wrenfold: nothing changed\n");
    return shell::reportStoreFault(error);
  });
}

int approve(const std::vector<std::string>& args) { return decide(args, ChannelRequest::Status::approved, "approve"); }
int reject(const std::vector<std::string>& args) { return decide(args, ChannelRequest::Status::rejected, "reject"); }

const shell::CommandRegistration kRequests({"requests", "requests [--server URL]", "list channel requests, newest first",
                                            listRequests});
const shell::CommandRegistration kApprove({"approve", "approve [--server URL] <key>",
                                           "approve a pending request and list its channel", approve});
const shell::CommandRegistration kReject({"reject", "reject [--server URL] <key>", "reject a pending request", reject});

}  // namespace
