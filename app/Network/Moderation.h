#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Models/ChannelRequest.h"
#include "platform/services/database/TreeStore.h"

namespace wrenfold {

// The operator's side of channel requests on the embedded store: moderation happens outside
// the application, through these operations. Safe while the application and other operator
// commands use the same store.

struct StoredRequest {
  std::string key;
  ChannelRequest request;
};

// Every well-formed request of the store, newest first, read one entry at a time (the
// requests are never all held as a tree). None with `error` set when the store fails.
std::optional<std::vector<StoredRequest>> storedRequests(platform::services::TreeStore& store,
                                                         platform::services::StoreError* error);

// Every well-formed request of `requests` (an object of request entries, as under the node
// `channelRequest`), newest first; none when it is not an object.
std::vector<StoredRequest> requestsIn(const platform::json::Value& requests);

// One past the largest order among the channels of `categoryId` in `channels` (an object of
// channel entries, as under the node `channels`); 0 when it has none.
int64_t nextOrderIn(const platform::json::Value& channels, const std::string& categoryId);

// The entry form of `channel` as listed under `channels` (its id is the entry's key), at `order`.
platform::json::Value channelEntry(const Channel& channel, int64_t order);

enum class ModerationOutcome { decided, unknownKey, alreadyDecided, failed };

// Sets the pending request `key` to `decision` (approved or rejected). Approving also lists its
// channel under `channels` with the same key, after the last channel of its category. Both
// changes are one transaction, decided on the store as it is while no other writer can change
// it. A request that is not pending, or an unknown key, changes nothing. `error` is set for
// ModerationOutcome::failed.
ModerationOutcome decideRequest(platform::services::TreeStore& store, const std::string& key,
                                ChannelRequest::Status decision, platform::services::StoreError* error);

}  // namespace wrenfold
