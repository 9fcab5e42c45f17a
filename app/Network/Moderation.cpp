#include "Network/Moderation.h"

#include <algorithm>

#include "Network/NetworkHandler.h"
#include "platform/services/database/TreeKeys.h"

namespace wrenfold {

using platform::json::Array;
using platform::json::Object;
using platform::json::Value;
using platform::services::StoreError;
using platform::services::TreeStore;
using platform::services::TreeTransaction;

std::optional<std::vector<StoredRequest>> storedRequests(TreeStore& store, StoreError* error) {
  std::vector<StoredRequest> out;
  const std::string node[] = {"channelRequest"};
  const bool read = store.forEachChild(node, [&](const std::string& key, const Value& value) {
    if (auto request = requestFromEntry(key, value)) out.push_back({key, std::move(*request)});
  }, error);
  if (!read) return std::nullopt;
  std::stable_sort(out.begin(), out.end(), [](const StoredRequest& a, const StoredRequest& b) {
    return a.request.timestamp > b.request.timestamp;
  });
  return out;
}

namespace {

// One past the largest order among the listed channels of `categoryId`; 0 when it has none.
int64_t nextOrderIn(TreeTransaction& tx, const std::string& categoryId) {
  const std::string node[] = {"channels"};
  const auto channels = tx.query(node, "categoryId", categoryId);
  const Object* members = channels ? channels->asObject() : nullptr;
  if (!members) return 0;
  std::optional<int64_t> last;
  for (const auto& member : *members) {
    const Value* order = member.second.find("order");
    if (auto o = order ? order->exactInt64() : std::nullopt) last = std::max(last.value_or(*o), *o);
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
