// `wrenfold info <link>`: fetches a channel's details from its web preview page, as the
// channel screens do, and prints them as one JSON object; when there are none, says why on
// standard error.
#include <cstdio>
#include <future>
#include <memory>

#include "Services/ChannelInfoFetcher.h"
#include "platform/json/JsonValue.h"
#include "shell/Command.h"

namespace {

using platform::json::Value;

Value optionalText(const std::optional<std::string>& text) { return text ? Value::string(*text) : Value(); }

// Keyed by the record's field names, in the record's order; an absent field is null.
Value channelInfoJson(const wrenfold::ChannelInfo& info) {
  platform::json::Object object;
  object.appendUnique("shareLink", Value::string(info.shareLink));
  object.appendUnique("username", Value::string(info.username));
  object.appendUnique("title", optionalText(info.title));
  object.appendUnique("description", optionalText(info.description));
  object.appendUnique("imageUrl", optionalText(info.imageUrl));
  object.appendUnique("members", optionalText(info.members));
  object.appendUnique("isVerified", Value::boolean(info.isVerified));
  object.appendUnique("order", Value::integer(info.order));
  return Value::object(std::move(object));
}

int runInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: wrenfold info <link>\n");
    return 2;
  }
  struct Outcome {
    std::optional<wrenfold::ChannelInfo> info;
    std::optional<wrenfold::ChannelInfoFailure> failure;
  };
  // The completion owns the promise: the worker may still be inside set_value() when this
  // thread wakes and returns.
  auto result = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> delivered = result->get_future();
  wrenfold::ChannelInfoFetcher::fetchChannelInfo(
      args[0], 0,
      [result](std::optional<wrenfold::ChannelInfo> info, std::optional<wrenfold::ChannelInfoFailure> failure) {
        result->set_value({std::move(info), std::move(failure)});
      });
  const Outcome outcome = delivered.get();
  if (!outcome.info) {
    const std::string reason = outcome.failure ? outcome.failure->reason() : "no details";
    std::fprintf(stderr, "wrenfold: no details for %s: %s\n", args[0].c_str(), reason.c_str());
    return 1;
  }
  const std::optional<std::string> json = platform::json::serialize(channelInfoJson(*outcome.info));
  if (!json) return 1;
  std::printf("%s\n", json->c_str());
  std::fflush(stdout);
  return 0;
}

const shell::CommandRegistration kInfo({"info", "info <link>", "print a channel's details from its web preview page as JSON",
                                        runInfo});

}  // namespace
