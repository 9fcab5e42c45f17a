// `wrenfold info <link>`: fetches a channel's details from its web preview page, as the
// channel screens do, and prints them as one JSON object.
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
  // The completion owns the promise: the worker may still be inside set_value() when this
  // thread wakes and returns.
  auto result = std::make_shared<std::promise<std::optional<wrenfold::ChannelInfo>>>();
  std::future<std::optional<wrenfold::ChannelInfo>> delivered = result->get_future();
  wrenfold::ChannelInfoFetcher::fetchChannelInfo(
      args[0], 0, [result](std::optional<wrenfold::ChannelInfo> info) { result->set_value(std::move(info)); });
  const std::optional<wrenfold::ChannelInfo> info = delivered.get();
  if (!info) return 1;
  const std::optional<std::string> json = platform::json::serialize(channelInfoJson(*info));
  if (!json) return 1;
  std::printf("%s\n", json->c_str());
  std::fflush(stdout);
  return 0;
}

const shell::CommandRegistration kInfo({"info", "info <link>", "print a channel's details from its web preview page as JSON",
                                        runInfo});

}  // namespace
