// `wrenfold info <link>`: fetches a channel's details from its web preview page, as the
// channel screens do, and prints them as one JSON object; when there are none, says why on
// standard error.
#include <cstdio>
#include <future>
#include <memory>

#include "app/Services/ChannelInfoFetcher.h"
#include "app/Services/ChannelInfoJson.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/QuotedText.h"
#include "shell/Command.h"
#include "shell/OperatorOutput.h"

namespace {

int runInfo(const shell::ParsedArguments& args) {
  if (args.operands.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold info <link>\n");
    return 2;
  }
  const std::string& link = args.operands[0];
  struct Outcome {
    std::optional<wrenfold::ChannelInfo> info;
    std::optional<wrenfold::ChannelInfoFailure> failure;
  };
  // The completion owns the promise: the worker may still be inside set_value() when this
  // thread wakes and returns.
  auto result = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> delivered = result->get_future();
  wrenfold::ChannelInfoFetcher::fetchChannelInfo(
      link, 0, [result](std::optional<wrenfold::ChannelInfo> info, std::optional<wrenfold::ChannelInfoFailure> failure) {
        result->set_value({std::move(info), std::move(failure)});
      });
  const Outcome outcome = delivered.get();
  if (!outcome.info) {
    const std::string reason = outcome.failure ? outcome.failure->reason() : "no details";
    std::fprintf(stderr, "wrenfold: no details for %s: %s\n", platform::quoted(link).c_str(),
                 platform::quoted(reason).c_str());
    return 1;
  }
  const std::optional<std::string> json = shell::terminalSafeJson(wrenfold::channelInfoJson(*outcome.info));
  if (!json) return 1;
  std::printf("%s\n", json->c_str());
  std::fflush(stdout);
  return 0;
}

const shell::CommandRegistration kInfo({"info",
                                        "info <link>",
                                        "print a channel's details from its web preview page as JSON",
                                        runInfo,
                                        {.operands = {{"<link>", "the channel's link, such as https://t.me/NAME"}},
                                         .exits = {{0, "the details are printed"},
                                                   {1, "there are none; the reason is on standard error"}}}});

}  // namespace
