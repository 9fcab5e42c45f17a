// The operator's commands on the embedded store: list channel requests, approve or reject one.
#include <cstdio>
#include <string>

#include "Network/Moderation.h"
#include "shell/Bootstrap.h"
#include "shell/Command.h"

namespace {

using wrenfold::ChannelRequest;
using wrenfold::ModerationOutcome;

int listRequests(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: wrenfold requests\n");
    return 2;
  }
  auto services = shell::bootstrapServices();
  if (!services) return 1;
  platform::services::StoreError error;
  const auto requests = wrenfold::storedRequests(*services->store, &error);
  if (!requests) return shell::reportStoreFault(error);
  if (requests->empty()) std::printf("No channel requests.\n");
  for (const auto& stored : *requests) {
    std::printf("%s  %-9s %s  device %s\n", stored.key.c_str(),
                std::string(wrenfold::statusText(stored.request.status)).c_str(),
                stored.request.channel.shareLink.c_str(), stored.request.device.c_str());
  }
  return 0;
}

int decide(const std::vector<std::string>& args, ChannelRequest::Status decision, const char* verb) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold %s <key>\n", verb);
    return 2;
  }
  auto services = shell::bootstrapServices();
  if (!services) return 1;
  platform::services::StoreError error;
  switch (wrenfold::decideRequest(*services->store, args[0], decision, &error)) {
    case ModerationOutcome::decided:
      std::printf("Request %s %s.\n", args[0].c_str(), std::string(wrenfold::statusText(decision)).c_str());
      return 0;
    case ModerationOutcome::unknownKey:
      std::fprintf(stderr, "wrenfold: no channel request has the key %s; nothing changed\n", args[0].c_str());
      return 1;
    case ModerationOutcome::alreadyDecided:
      std::fprintf(stderr, "wrenfold: request %s was decided already; nothing changed\n", args[0].c_str());
      return 1;
    case ModerationOutcome::failed:
      if (!error.needsRestore()) std::fprintf(stderr, "wrenfold: nothing changed\n");
      return shell::reportStoreFault(error);
  }
  return 1;
}

int approve(const std::vector<std::string>& args) { return decide(args, ChannelRequest::Status::approved, "approve"); }
int reject(const std::vector<std::string>& args) { return decide(args, ChannelRequest::Status::rejected, "reject"); }

const shell::CommandRegistration kRequests({"requests", "requests", "list channel requests, newest first", listRequests});
const shell::CommandRegistration kApprove({"approve", "approve <key>", "approve a pending request and list its channel", approve});
const shell::CommandRegistration kReject({"reject", "reject <key>", "reject a pending request", reject});

}  // namespace
