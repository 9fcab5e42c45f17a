#pragma once

#include <string>
#include <vector>

#include "Models/ChannelRequest.h"
#include "platform/services/database/JsonTreeStore.h"

namespace wrenfold {

// The operator's side of channel requests on the embedded store: moderation happens outside
// the application, through these operations. Safe while the application uses the same store.

struct StoredRequest {
  std::string key;
  ChannelRequest request;
};

// Every well-formed request of the tree, newest first.
std::vector<StoredRequest> storedRequests(const platform::json::Value& root);

// One past the largest order among the channels of `categoryId` in `channels` (an object of
// channel entries, as under the node `channels`); 0 when it has none.
int64_t nextOrderIn(const platform::json::Value& channels, const std::string& categoryId);

// The entry form of `channel` as listed under `channels` (its id is the entry's key), at `order`.
platform::json::Value channelEntry(const Channel& channel, int64_t order);

enum class ModerationOutcome { decided, unknownKey, alreadyDecided, failed };

// Sets the pending request `key` to `decision` (approved or rejected). Approving also lists its
// channel under `channels` with the same key, after the last channel of its category. Both
// changes are one atomic write. A request that is not pending, or an unknown key, changes
// nothing.
ModerationOutcome decideRequest(platform::services::JsonTreeStore& store, const std::string& key,
                                ChannelRequest::Status decision, std::string* error);

}  // namespace wrenfold
