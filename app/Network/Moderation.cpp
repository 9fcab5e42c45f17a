#include "Network/Moderation.h"

#include <algorithm>

#include "Network/NetworkHandler.h"

namespace wrenfold {

using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
using Change = platform::services::JsonTreeStore::Change;

std::vector<StoredRequest> storedRequests(const Value& root) {
  std::vector<StoredRequest> out;
  const Value* node = root.find("channelRequest");
  const Object* requests = node ? node->asObject() : nullptr;
  if (!requests) return out;
  for (const auto& [key, value] : *requests) {
    if (auto request = requestFromEntry(key, value)) out.push_back({key, std::move(*request)});
  }
  std::stable_sort(out.begin(), out.end(), [](const StoredRequest& a, const StoredRequest& b) {
    return a.request.timestamp > b.request.timestamp;
  });
  return out;
}

int64_t nextOrderIn(const Value& channelsNode, const std::string& categoryId) {
  const Object* channels = channelsNode.asObject();
  if (!channels) return 0;
  std::optional<int64_t> last;
  for (const auto& [key, value] : *channels) {
    const Value* category = value.find("categoryId");
    const Value* order = value.find("order");
    if (!category || !order || !category->asString() || *category->asString() != categoryId) continue;
    if (auto o = order->exactInt64()) last = std::max(last.value_or(*o), *o);
  }
  return last ? *last + 1 : 0;
}

Value channelEntry(const Channel& channel, int64_t order) {
  Array terms;
  for (const auto& term : channel.terms) terms.push_back(Value::string(term));
  return Value::object(Object{{"username", Value::string(channel.username)},
                              {"categoryId", Value::string(channel.categoryId)},
                              {"origin", Value::string(channel.origin)},
                              {"shareLink", Value::string(channel.shareLink)},
                              {"terms", Value::array(std::move(terms))},
                              {"timestamp", Value::number(channel.timestamp)},
                              {"order", Value::integer(order)}});
}

namespace {
Value channelsOf(const Value& root) {
  const Value* node = root.find("channels");
  return node ? *node : Value();
}
}  // namespace

ModerationOutcome decideRequest(platform::services::JsonTreeStore& store, const std::string& key,
                                ChannelRequest::Status decision, std::string* error) {
  ModerationOutcome outcome = ModerationOutcome::decided;
  const bool written = store.transaction(
      [&](const Value& root) -> std::optional<std::vector<Change>> {
        const Value* node = root.find("channelRequest");
        const Value* entry = node ? node->find(key) : nullptr;
        auto request = entry ? requestFromEntry(key, *entry) : std::nullopt;
        if (!request) {
          outcome = ModerationOutcome::unknownKey;
          return std::nullopt;
        }
        if (request->status != ChannelRequest::Status::pending) {
          outcome = ModerationOutcome::alreadyDecided;
          return std::nullopt;
        }
        std::vector<Change> changes{{{"channelRequest", key, "status"}, Value::string(std::string(statusText(decision)))}};
        if (decision == ChannelRequest::Status::approved) {
          const int64_t order = nextOrderIn(channelsOf(root), request->channel.categoryId);
          changes.push_back({{"channels", key}, channelEntry(request->channel, order)});
        }
        return changes;
      },
      error);
  return written ? outcome : ModerationOutcome::failed;
}

}  // namespace wrenfold
