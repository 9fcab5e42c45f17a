#include "app/Network/Moderation.h"

#include <algorithm>

#include "app/Network/NetworkHandler.h"
#include "platform/services/database/TreeKeys.h"

namespace wrenfold {

using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
using platform::services::StoreError;
using platform::services::TreeStore;
using platform::services::TreeTransaction;

namespace {

void sortNewestFirst(std::vector<StoredRequest>& requests) {
  std::stable_sort(requests.begin(), requests.end(), [](const StoredRequest& a, const StoredRequest& b) {
    return a.request.timestamp > b.request.timestamp;
  });
}

}  // namespace

std::optional<std::vector<StoredRequest>> storedRequests(TreeStore& store, StoreError* error) {
  std::vector<StoredRequest> out;
  const std::string node[] = {"channelRequest"};
  const bool read = store.forEachChild(node, [&](const std::string& key, const Value& value) {
    if (auto request = requestFromEntry(key, value)) out.push_back({key, std::move(*request)});
  }, error);
  if (!read) return std::nullopt;
  sortNewestFirst(out);
  return out;
}

std::vector<StoredRequest> requestsIn(const Value& requestsNode) {
  std::vector<StoredRequest> out;
  if (const Object* entries = requestsNode.asObject()) {
    for (const auto& [key, value] : *entries) {
      if (auto request = requestFromEntry(key, value)) out.push_back({key, std::move(*request)});
    }
  }
  sortNewestFirst(out);
  return out;
}

int64_t nextOrderIn(const Value& channelsNode, const std::string& categoryId) {
  const Object* channels = channelsNode.asObject();
  if (!channels) return 0;
  std::optional<int64_t> last;
  for (const auto& [key, value] : *channels) {
    const std::string* category = value.findString("categoryId");
    const Value* order = value.find("order");
    if (!category || !order || *category != categoryId) continue;
    if (auto o = order->exactInt64()) last = std::max(last.value_or(*o), *o);
  }
  return last ? *last + 1 : 0;
}

Value channelEntry(const Channel& channel, int64_t order) {
  Array terms;
  for (const auto& term : channel.terms) terms.push_back(Value::string(term));
  Object entry;
  entry.appendUnique("username", Value::string(channel.username));
  entry.appendUnique("categoryId", Value::string(channel.categoryId));
  entry.appendUnique("origin", Value::string(channel.origin));
  entry.appendUnique("shareLink", Value::string(channel.shareLink));
  entry.appendUnique("terms", Value::array(std::move(terms)));
  entry.appendUnique("timestamp", Value::number(channel.timestamp));
  entry.appendUnique("order", Value::integer(order));
  return Value::object(std::move(entry));
}

namespace {

// The channels of `categoryId`, read through the store's categoryId index (never the whole node).
int64_t nextOrderIn(TreeTransaction& tx, const std::string& categoryId) {
  const std::string node[] = {"channels"};
  const auto channels = tx.query(node, "categoryId", categoryId);
  return channels ? wrenfold::nextOrderIn(*channels, categoryId) : 0;
}

}  // namespace

ModerationOutcome decideRequest(TreeStore& store, const std::string& key, ChannelRequest::Status decision,
                                StoreError* error) {
  if (!platform::services::isValidKey(key)) return ModerationOutcome::unknownKey;
  ModerationOutcome outcome = ModerationOutcome::decided;
  const bool written = store.transaction(
      [&](TreeTransaction& tx) {
        const std::string requestPath[] = {"channelRequest", key};
        const auto entry = tx.read(requestPath);
        auto request = entry ? requestFromEntry(key, *entry) : std::nullopt;
        if (!request) {
          outcome = ModerationOutcome::unknownKey;
          return false;
        }
        if (request->status != ChannelRequest::Status::pending) {
          outcome = ModerationOutcome::alreadyDecided;
          return false;
        }
        const std::string statusPath[] = {"channelRequest", key, "status"};
        tx.set(statusPath, Value::string(std::string(statusText(decision))));
        if (decision == ChannelRequest::Status::approved) {
          const std::string channelPath[] = {"channels", key};
          tx.set(channelPath, channelEntry(request->channel, nextOrderIn(tx, request->channel.categoryId)));
        }
        return true;
      },
      error);
  return written ? outcome : ModerationOutcome::failed;
}

}  // namespace wrenfold
